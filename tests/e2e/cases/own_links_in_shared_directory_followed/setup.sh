# The same links in a sticky, world-writable directory, but made by the user
# (who here owns the directory too): they are followed as before.
mkdir shared
chmod 1777 shared
mv wave.txt shared/
ln -s ../target.txt shared/wave-dN.txt
ln -s ../wavelet_log.txt shared/wavelet_log.txt

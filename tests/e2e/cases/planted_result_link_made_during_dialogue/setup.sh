mkdir shared
chmod 1777 shared
mv wave.txt shared/

# A sticky, world-writable directory (as /tmp is), in which another user
# (nobody) has planted the result name and the run log's name as links to
# files of the user who runs the tool.
if [ "$(id -u)" != 0 ]; then
  echo "skipped: only root can make a link that belongs to another user (chown -h)"
  exit 77
fi
mkdir shared
chmod 1777 shared
mv wave.txt calm.txt shared/
ln -s ../target.txt shared/wave-dN.txt
ln -s ../wavelet_log.txt shared/wavelet_log.txt
chown -h nobody shared/wave-dN.txt shared/wavelet_log.txt

if [ "$(id -u)" != 0 ]; then
  echo "skipped: only root can make a link that belongs to another user (chown -h)"
  exit 77
fi
mkdir shared
chmod 1777 shared
mv wave.txt shared/

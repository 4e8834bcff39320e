mkfifo wavelet_log.txt

# The run log is a FIFO that nobody reads: opening it must not block.
mkfifo wavelet_log.txt

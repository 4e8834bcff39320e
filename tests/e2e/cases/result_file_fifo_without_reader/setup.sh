# The result name is a FIFO that nobody reads: the result is written to it
# directly, as to a device, but the open must not wait for a reader.
mkfifo wave-dN.txt

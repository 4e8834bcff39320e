# The planted link is the other user's: it stays a link, and goes with the
# case's directory.
[ -L shared/wave-dN.txt ] && rm shared/wave-dN.txt

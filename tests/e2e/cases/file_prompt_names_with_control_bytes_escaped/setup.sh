# Names that would retitle the terminal and clear its screen: a data file
# that is a link's target, the link as its result name, and a data file
# whose result name is longer than a name may be (255 bytes).
printf '1 2\n' > $'\e[2Jlink.txt'
ln -s $'\e[2Jlink.txt' $'\e[2Jlink-dN.txt'
printf '1 2\n' > $'\e[2Jaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.txt'

ln -s sine.txt sine-dN.txt

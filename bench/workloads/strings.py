# 20,000 appends to one growing string.
s = ""
for i in range(20000):
    s += "x"
print(len(s))

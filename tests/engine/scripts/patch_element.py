# Lists what an independent reader finds in a written "SYNTHENG" element
# (the file's root or its child): every attribute in document order, a value
# of eight lower-case hexadecimal digits decoded as the big-endian bits of a
# 32-bit float; then the children's tags in order.
#   F key value   a float attribute (value printed with 9 significant digits)
#   T key text    any other attribute
#   C tag         a child
import struct
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
if root.tag != 'SYNTHENG':
    root = root.find('SYNTHENG')
HEX = set('0123456789abcdef')
for key, value in root.attrib.items():
    if len(value) == 8 and set(value) <= HEX:
        print('F %s %.9g' % (key, struct.unpack('>f', bytes.fromhex(value))[0]))
    else:
        print('T %s %s' % (key, value))
for child in root:
    print('C %s' % child.tag)

#!/usr/bin/env python3
# Writes src/gedcom/LetterTables.cpp from the Unicode data of Python's unicodedata:
# the compositions ANSEL text needs and the nearest Windows-1251 letters.
import unicodedata as u
# Windows-1251 repertoire
cp1251=set()
for b in range(256):
    try: cp1251.add(ord(bytes([b]).decode('cp1251')))
    except: pass
marks=[0x300,0x301,0x302,0x303,0x304,0x306,0x307,0x308,0x309,0x30A,0x30B,0x30C,0x310,0x313,0x315,0x323,0x324,0x325,0x326,0x327,0x328,0x32E,0x331,0x332]
compose=[]
bases=[chr(c) for c in range(0x41,0x5B)]+[chr(c) for c in range(0x61,0x7B)]
for b in bases:
    for m in marks:
        c=u.normalize('NFC',b+chr(m))
        if len(c)==1: compose.append((ord(b),m,ord(c)))
# second level: composed letter + mark (e.g. Vietnamese, ǖ)
firsts=[c for (_,_,c) in compose]
for b in firsts:
    for m in marks:
        c=u.normalize('NFC',chr(b)+chr(m))
        if len(c)==1: compose.append((b,m,ord(c)))
compose.sort()
special={0xC6:'AE',0xE6:'ae',0xDF:'ss',0xD8:'O',0xF8:'o',0xD0:'D',0xF0:'d',0xDE:'Th',0xFE:'th',0xD7:'x',
 0x110:'D',0x111:'d',0x126:'H',0x127:'h',0x131:'i',0x132:'IJ',0x133:'ij',0x138:'k',0x13F:'L',0x140:'l',0x141:'L',0x142:'l',
 0x149:'n',0x14A:'N',0x14B:'n',0x152:'OE',0x153:'oe',0x166:'T',0x167:'t',0x17F:'s',0x180:'b',0x189:'D',0x192:'f',0x197:'I',0x1A0:'O',0x1A1:'o',0x1AF:'U',0x1B0:'u',0x1B5:'Z',0x1B6:'z',0x1E4:'G',0x1E5:'g',0x23A:'A',0x23B:'C',0x23C:'c',0x246:'E',0x247:'e',
 0x2B9:"'",0x2BA:'"',0x2BB:"'",0x2BC:"'",0x2113:'l',0x2117:'(P)',0x266D:'b',0x266F:'#',0x25A1:'',0x25A0:'',0xBF:'?',0xA1:'!',0xA3:'GBP',
 0xA2:'c',0xA5:'JPY',0xAA:'a',0xBA:'o',0xB2:'2',0xB3:'3',0xB9:'1',0xBC:'1/4',0xBD:'1/2',0xBE:'3/4',0xF7:':',0xA8:'',0xAF:'',0xB4:"'",0xB8:',',
 0x2018:None}
greek={'Α':'A','Β':'V','Γ':'G','Δ':'D','Ε':'E','Ζ':'Z','Η':'I','Θ':'Th','Ι':'I','Κ':'K','Λ':'L','Μ':'M','Ν':'N','Ξ':'X','Ο':'O','Π':'P','Ρ':'R','Σ':'S','Τ':'T','Υ':'Y','Φ':'F','Χ':'Ch','Ψ':'Ps','Ω':'O'}
near={}
for cp in list(range(0xA0,0x250))+list(range(0x1E00,0x1F00)):
    if cp in cp1251: continue
    if cp in special:
        if special[cp] is not None: near[cp]=special[cp]
        continue
    d=u.normalize('NFD',chr(cp))
    base=''.join(ch for ch in d if not u.combining(ch))
    if base and all(ord(ch)<0x80 for ch in base) and base.isalpha():
        near[cp]=base
for cp,v in special.items():
    if v is not None and cp not in cp1251: near[cp]=v
for k,v in greek.items():
    near[ord(k)]=v
    lo=k.lower(); near[ord(lo)]=v.lower() if len(v)==1 else v[0].lower()+v[1:]
near[ord('ς')]='s'
for cp in range(0x386,0x3CF):
    if cp in near: continue
    d=u.normalize('NFD',chr(cp)); b=d[0]
    if ord(b) in near and len(d)>1: near[cp]=near[ord(b)]
# Ukrainian/Belarusian letters are in 1251; other Cyrillic: NFD base
for cp in range(0x400,0x530):
    if cp in cp1251 or cp in near: continue
    d=u.normalize('NFD',chr(cp))
    if len(d)>1 and ord(d[0]) in cp1251: near[cp]=d[0]
items=sorted(near.items())
def esc(s):
    return s.replace('\\','\\\\').replace('"','\\"')
out=[]
out.append("// Generated from the Unicode character database (canonical compositions and")
out.append("// decompositions), with hand-made entries for letters that have no")
out.append("// decomposition (Ł, Ø, Æ, ß, ...) and a Greek transliteration.")
out.append('#include "gedcom/Letters.h"\n')
out.append("namespace gedcom::letters {\n")
out.append("const TComposition Compositions[] = {")
line="   "
for (b,m,c) in compose:
    e=" {0x%X, 0x%X, 0x%X}," % (b,m,c)
    if len(line)+len(e)>100: out.append(line); line="   "
    line+=e
out.append(line); out.append("};")
out.append("const std::size_t CompositionCount = sizeof(Compositions) / sizeof(Compositions[0]);\n")
out.append("const TNearest Nearest[] = {")
line="   "
for cp,v in items:
    e=' {0x%X, "%s"},' % (cp,esc(v))
    if len(line)+len(e)>100: out.append(line); line="   "
    line+=e
out.append(line); out.append("};")
out.append("const std::size_t NearestCount = sizeof(Nearest) / sizeof(Nearest[0]);\n")
out.append("}  // namespace gedcom::letters")
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '../src/gedcom/LetterTables.cpp'),'w').write('\n'.join(out)+'\n')
print(len(compose),len(items))

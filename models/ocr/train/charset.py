"""The recogniser's characters and the dictionary file the program reads.

The dictionary holds one character per line (UTF-8, no byte-order mark) and no space: the program
puts the CTC blank in front of the lines and a space after them, so the model's classes are
blank, the dictionary's characters in file order, then the space.
"""

RUSSIAN_LOWER = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
RUSSIAN_UPPER = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
LATIN_LOWER = "abcdefghijklmnopqrstuvwxyz"
LATIN_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"
ASCII_PUNCTUATION = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"
RUSSIAN_SYMBOLS = "«»„“”‘’—–…№§₽°±×"

CHARACTERS = (RUSSIAN_LOWER + RUSSIAN_UPPER + LATIN_LOWER + LATIN_UPPER + DIGITS
              + ASCII_PUNCTUATION + RUSSIAN_SYMBOLS)
assert len(set(CHARACTERS)) == len(CHARACTERS), "a character is listed twice"

BLANK = 0
# Class of every character: 1-based after the blank, the space after the dictionary.
CLASS_OF = {ch: i + 1 for i, ch in enumerate(CHARACTERS)}
SPACE_CLASS = len(CHARACTERS) + 1
CLASS_OF[" "] = SPACE_CLASS
NUM_CLASSES = len(CHARACTERS) + 2
# Text of every class, for decoding; the blank has none.
TEXT_OF = [""] + list(CHARACTERS) + [" "]


def encode(text):
    """Class indexes of a text; every character must be known."""
    return [CLASS_OF[ch] for ch in text]


def greedy_decode(classes):
    """Greedy CTC decoding as the program does it: repeats collapse, blanks drop."""
    out, previous = [], BLANK
    for c in classes:
        if c != previous and c != BLANK and c < NUM_CLASSES:
            out.append(TEXT_OF[c])
        previous = c
    return "".join(out)


def write_dictionary(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for ch in CHARACTERS:
            f.write(ch + "\n")

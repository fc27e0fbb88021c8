"""Text of the training lines: Russian word forms from hunspell-ru's dictionary, English words,
numbers, dates, amounts, abbreviations, headings and the punctuation of Russian documents.

Every generator takes a random.Random, so a seed fixes the text.
"""

import re

from charset import CHARACTERS

RU_DIC = "/usr/share/hunspell/ru_RU.dic"
RU_AFF = "/usr/share/hunspell/ru_RU.aff"
EN_DIC = "/usr/share/hunspell/en_US.dic"

MONTHS = ["января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа",
          "сентября", "октября", "ноября", "декабря"]
ABBREVIATIONS = [
    "ООО", "АО", "ПАО", "ИП", "РФ", "ИНН", "КПП", "ОГРН", "БИК", "ГОСТ", "СНиП", "НДС", "МВД",
    "ФНС", "ЦБ", "США", "ЕС", "т. е.", "т. д.", "и т. п.", "и др.", "г.", "гг.", "руб.", "коп.",
    "тыс.", "млн", "млрд", "шт.", "см.", "стр.", "с.", "ст.", "п.", "пп.", "ч.", "д.", "ул.", "пр-т",
    "кв.", "корп.", "обл.", "р-н", "им.", "проф.", "акад.", "доц.", "к. т. н.", "д-р", "кг", "км",
    "м²", "мм", "см", "л", "мин", "ч", "сек.", "PDF", "USB", "IT", "HR", "CEO", "ID", "URL", "Wi-Fi",
    "e-mail", "ISO", "API", "DOCX", "XLSX", "№", "§",
]
LATIN_WORDS = ["Windows", "Linux", "Microsoft", "Google", "Apple", "Excel", "Word", "online",
               "offline", "smart", "Ltd.", "Inc.", "GmbH", "LLC", "www", "http", "https"]
DOMAINS = ["ru", "com", "org", "net", "рф"]
# Short words carry much of running text and are rare in a dictionary drawn uniformly.
SHORT_WORDS = ("в и не на с что по к а о из за у от до же для как но это так все он она они мы вы я "
               "его её их при об бы ли или да нет то был была были есть уже ещё также если чтобы "
               "где когда над под без между через после его этот эта эти год лет").split()
OPEN_CLOSE = [("«", "»"), ("„", "“"), ("(", ")"), ('"', '"'), ("[", "]"), ("“", "”"), ("‘", "’"),
              ("'", "'")]
ASCII_SYMBOLS = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"


def _read_dic(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    out = []
    for line in lines:
        word, _, flags = line.partition("/")
        word = word.strip()
        if word:
            out.append((word, flags.strip()))
    return out


def _read_suffixes(path):
    """Suffix rules by flag: (strip, add, compiled condition on the word's end)."""
    rules = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 5 or parts[0] != "SFX":
                continue
            flag, strip, add, cond = parts[1], parts[2], parts[3], parts[4]
            strip = "" if strip == "0" else strip
            add = "" if add == "0" else add.split("/")[0]
            rules.setdefault(flag, []).append((strip, add, re.compile("(?:" + cond + ")$")))
    return rules


class Vocabulary:
    """Word lists loaded once per process (each loader worker holds its own copy)."""

    def __init__(self):
        allowed = set(CHARACTERS)
        self.ru = [(w, f) for w, f in _read_dic(RU_DIC) if set(w) <= allowed]
        self.suffixes = _read_suffixes(RU_AFF)
        self.en = [w for w, _ in _read_dic(EN_DIC)
                   if w.isascii() and w.isalpha() and len(w) > 1]

    def russian_word(self, rng):
        word, flags = rng.choice(self.ru)
        # Inflected forms most of the time: running text is mostly not in dictionary form.
        if flags and rng.random() < 0.7:
            rules = [r for flag in flags for r in self.suffixes.get(flag, ())]
            rng.shuffle(rules)
            for strip, add, cond in rules[:8]:
                if cond.search(word) and word.endswith(strip):
                    return word[: len(word) - len(strip)] + add
        return word

    def english_word(self, rng):
        return rng.choice(self.en)


def _number(rng):
    kind = rng.random()
    if kind < 0.3:
        return str(rng.randint(0, 999))
    if kind < 0.5:
        n = rng.randint(1000, 99_999_999)
        return f"{n:,}".replace(",", rng.choice([" ", " ", ".", ""]))
    if kind < 0.7:
        return f"{rng.uniform(0, 1000):.{rng.randint(1, 3)}f}".replace(".", rng.choice([",", ","]))
    if kind < 0.85:
        return str(rng.randint(1, 12)) + rng.choice([".", ")", "", "-й", "-го", "-я"])
    return str(rng.randint(1900, 2035))


def _date(rng):
    d, m, y = rng.randint(1, 31), rng.randint(1, 12), rng.randint(1950, 2035)
    kind = rng.randrange(5)
    if kind == 0:
        return f"{d:02d}.{m:02d}.{y}"
    if kind == 1:
        return f"{d} {MONTHS[m - 1]} {y}" + rng.choice([" г.", " года", ""])
    if kind == 2:
        return f"«{d:02d}» {MONTHS[m - 1]} {y} г."
    if kind == 3:
        return f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"
    return f"{y}-{m:02d}-{d:02d}"


def _amount(rng):
    rub = f"{rng.randint(1, 9_999_999):,}".replace(",", " ")
    kop = f"{rng.randint(0, 99):02d}"
    kind = rng.randrange(5)
    if kind == 0:
        return f"{rub},{kop} ₽"
    if kind == 1:
        return f"{rub} ₽"
    if kind == 2:
        return f"{rub} руб. {kop} коп."
    if kind == 3:
        return f"${rng.randint(1, 99999)}.{kop}"
    return f"{rng.randint(1, 99)}{rng.choice([' %', '%', '°', ' °C', ' мм'])}"


def _code(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return "+7 (" + str(rng.randint(100, 999)) + f") {rng.randint(100, 999)}-" \
            f"{rng.randint(10, 99)}-{rng.randint(10, 99)}"
    if kind == 1:
        return "№ " + str(rng.randint(1, 9999)) + rng.choice(["", "-ФЗ", "/" + str(rng.randint(1, 99))])
    if kind == 2:
        return "§ " + str(rng.randint(1, 40)) + rng.choice(["", "." + str(rng.randint(1, 9))])
    if kind == 3:
        return f"{rng.uniform(0, 99):.1f}".replace(".", ",") + rng.choice(["±", " ± "]) + \
            f"{rng.uniform(0, 5):.1f}".replace(".", ",")
    if kind == 4:
        return f"{rng.randint(1, 999)}{rng.choice(['×', ' × ', 'x'])}{rng.randint(1, 999)}"
    name = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
    return rng.choice([f"www.{name}.{rng.choice(DOMAINS)}", f"{name}@{name[:4]}.{rng.choice(DOMAINS)}",
                       f"https://{name}.{rng.choice(DOMAINS)}/{name[::-1]}"])


def _random_symbols(rng):
    """A short run of arbitrary characters, so rare ones are seen often enough."""
    return "".join(rng.choice(CHARACTERS) for _ in range(rng.randint(1, 6)))


def _token(vocab, rng):
    r = rng.random()
    if r < 0.22:
        return rng.choice(SHORT_WORDS)
    if r < 0.70:
        return vocab.russian_word(rng)
    if r < 0.76:
        return vocab.english_word(rng)
    if r < 0.80:
        return rng.choice(ABBREVIATIONS + LATIN_WORDS)
    if r < 0.86:
        return _number(rng)
    if r < 0.89:
        return _date(rng)
    if r < 0.92:
        return _amount(rng)
    if r < 0.95:
        return _code(rng)
    if r < 0.97:
        return rng.choice(["—", "–", "-", "…", "/", "+", "=", "*", "&"])
    return _random_symbols(rng)


def _punctuate(words, rng):
    """Commas, full stops, quotes, brackets and dashes the way Russian prose has them."""
    out = []
    for i, w in enumerate(words):
        if rng.random() < 0.06:
            left, right = rng.choice(OPEN_CLOSE)
            w = left + w + right
        if i + 1 < len(words) and rng.random() < 0.12:
            w += rng.choice([",", ",", ",", ";", ":", " —", " –", ".", "…"])
        out.append(w)
    if rng.random() < 0.5:
        out[-1] += rng.choice([".", ".", ".", ",", ":", ";", "!", "?", "…", "?!", "»", ")", "-"])
    return out


def make_line(vocab, rng, max_words):
    """One line of text of 1 to max_words tokens."""
    n = rng.randint(1, max_words)
    words = [_token(vocab, rng) for _ in range(n)]
    style = rng.random()
    words = _punctuate(words, rng)
    if rng.random() < 0.1:
        words.insert(0, rng.choice(["—", "–", "-", "1.", "2)", "а)", "б)", "1.1.",
                                    "3.", "IV.", "*"]))
    text = " ".join(words)
    if style < 0.08:
        text = text.upper()
    elif style < 0.6:
        text = text[:1].upper() + text[1:]
    elif style < 0.65:
        text = text.title()
    # The detector cuts lines at wide gaps, so runs of spaces never reach the recogniser.
    return re.sub(r" +", " ", text).strip()

#!/usr/bin/python3
"""Lines of known quotes for measuring the quote rules: quote_lines.py OUT N SEED.

Each line holds elisions, possessives, single- and double-quoted words of one language (French,
Italian, English or Dutch), set all straight or all curly as a printer sets them, in a test or
training face at 7 to 20 points and 150, 200 or 300 dpi, clean, degraded or as a camera takes it
(make_lines.py's renderer, cut and looks). Writes OUT/quote-NNNNN.png and .gt.txt and
OUT/lines.tsv as the tuning sets have them."""
import os
import random
import sys

import make_lines as m

WORDS = {
    'fra': ("expansion historique entrée option archive fichier utilisateur interface valeur chemin "
            "adresse option écran image ordre usage erreur index objet accès élément").split(),
    'eng': "file home node value main branch user system debian output input table record".split(),
    'ita': "elemento input archivio oggetto utente indirizzo errore opzione ordine uscita".split(),
    'nld': "bestand waarde regel tabel gebruiker map invoer uitvoer".split(),
}
ELIDED = {'fra': ['l', 'd', 'qu', 'n', 's', 'j', 'L', 'D'], 'ita': ['l', 'dell', 'all', 'un', 'nell', 'L'],
          'eng': [], 'nld': []}
POSSESSIVES = {'eng': ["node's", "user's", "don't", "it's", "can't", "system's"],
               'nld': ["'s", "auto's", "foto's"], 'fra': [], 'ita': []}
QUOTES = "'\"\u2018\u2019\u201c\u201d"


def line_text(rng, language, curly):
    apostrophe = '\u2019' if curly else "'"
    open1, close1 = ('\u2018', '\u2019') if curly else ("'", "'")
    open2, close2 = ('\u201c', '\u201d') if curly else ('"', '"')
    words = WORDS[language]
    parts = []
    for _ in range(rng.randint(4, 7)):
        r, w = rng.random(), rng.choice(words)
        if r < 0.3 and ELIDED[language]:
            parts.append(rng.choice(ELIDED[language]) + apostrophe + (w if w[0] in 'aeiouéèà' else 'entrée'))
        elif r < 0.45 and POSSESSIVES[language]:
            parts.append(rng.choice(POSSESSIVES[language]).replace("'", apostrophe))
        elif r < 0.6:
            parts.append(open1 + w + close1)
        elif r < 0.75:
            parts.append(open2 + w + close2)
        elif r < 0.8:
            parts.append(str(rng.randint(2, 999)))
        else:
            parts.append(w)
    if not any(q in ''.join(parts) for q in QUOTES):
        parts.insert(1, open2 + rng.choice(words) + close2)
    text = ' '.join(parts)
    if rng.random() < 0.3:
        text = text.upper() if rng.random() < 0.5 else text.title()
    return text


def main():
    out, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    faces = m.test_faces('fra') + m.train_faces('fra')
    faces = [f for f in faces if 'Mono' not in f[2] or rng.random() < 0.3]
    rows = []
    while len(rows) < count:
        language = rng.choice(['fra', 'fra', 'eng', 'ita', 'nld'])
        text = line_text(rng, language, rng.random() < 0.5)
        _, _, description = rng.choice(faces)
        look = rng.choice(['clean', 'clean', 'degraded', 'camera'])
        dpi = rng.choice([150, 200, 300])
        points = round(rng.uniform(7, 20), 1)
        drawn = m.render(text, description, points, dpi, 0.0, 1.0)
        if drawn is None:
            continue
        grey, box = drawn
        grey = m.degrade(rng, m.crop(rng, grey, box), look, dpi / 72.0)
        name = 'quote-%05d' % len(rows)
        m.to_image(grey).save(os.path.join(out, name + '.png'))
        with open(os.path.join(out, name + '.gt.txt'), 'w') as f:
            f.write(text + '\n')
        rows.append('\t'.join([name, language, look, description, str(points), str(dpi)]))
    with open(os.path.join(out, 'lines.tsv'), 'w') as f:
        f.write('name\tlanguage\tlook\tface\tpoints\tdpi\n' + '\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()

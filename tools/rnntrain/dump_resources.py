"""A resources folder whose line model writes every line it reads, normalized (its input
picture), for tools that take the recognizer's own line pictures."""
import os
import re
import shutil


def dumping_resources(resources, folder, dump=None):
    """`folder` made anew as a copy of `resources` (every entry linked but rnn/lgc.rnn) whose
    lgc.rnn turns the normalized pictures on: written into the re-reading's debug folders, or with
    `dump` into that folder (the document's debug log folder). Raises ValueError when the document
    has no such setting to turn on."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "rnn"))
    for entry in os.listdir(resources):
        if entry != "rnn":
            os.symlink(os.path.abspath(os.path.join(resources, entry)), os.path.join(folder, entry))
    for entry in os.listdir(os.path.join(resources, "rnn")):
        if entry != "lgc.rnn":
            os.symlink(os.path.abspath(os.path.join(resources, "rnn", entry)), os.path.join(folder, "rnn", entry))
    with open(os.path.join(resources, "rnn", "lgc.rnn"), encoding="utf-8") as f:
        text = f.read()
    text, n = re.subn(r"<print_normalized_image>0<", "<print_normalized_image>1<", text)
    m = 1
    if dump is not None:
        text, m = re.subn(r"(<debug_log_dir>\s*<path>)[^<]*(</path>)", r"\g<1>%s\g<2>" % dump, text)
    if n != 1 or m != 1:
        raise ValueError("%s/rnn/lgc.rnn has no normalized-picture setting to turn on" % resources)
    with open(os.path.join(folder, "rnn", "lgc.rnn"), "w", encoding="utf-8") as f:
        f.write(text)
    return folder

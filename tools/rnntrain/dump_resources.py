"""A resources folder whose line model writes every line it reads, normalized (its input
picture), for tools that take the recognizer's own line pictures."""
import os
import re
import shutil

# The line models' documents: the kit's model, and the one receipt pages are read with.
DOCUMENTS = ("lgc.rnn", "receipt.rnn")


def dumping_resources(resources, folder, dump=None):
    """`folder` made anew as a copy of `resources` (every entry linked but the line models'
    documents) whose lgc.rnn, and receipt.rnn where there is one (the model receipt pages are read
    with), turn the normalized pictures on: written into the re-reading's debug folders, or with
    `dump` into that folder (the document's debug log folder). Raises ValueError when lgc.rnn has
    no such setting to turn on."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "rnn"))
    for entry in os.listdir(resources):
        if entry != "rnn":
            os.symlink(os.path.abspath(os.path.join(resources, entry)), os.path.join(folder, entry))
    documents = [d for d in DOCUMENTS if d == "lgc.rnn" or os.path.exists(os.path.join(resources, "rnn", d))]
    for entry in os.listdir(os.path.join(resources, "rnn")):
        if entry not in documents:
            os.symlink(os.path.abspath(os.path.join(resources, "rnn", entry)), os.path.join(folder, "rnn", entry))
    for document in documents:
        with open(os.path.join(resources, "rnn", document), encoding="utf-8") as f:
            text = f.read()
        text, n = re.subn(r"<print_normalized_image>0<", "<print_normalized_image>1<", text)
        m = 1
        if dump is not None:
            text, m = re.subn(r"(<debug_log_dir>\s*<path>)[^<]*(</path>)", r"\g<1>%s\g<2>" % dump, text)
        if n != 1 or m != 1:
            raise ValueError("%s/rnn/%s has no normalized-picture setting to turn on" % (resources, document))
        with open(os.path.join(folder, "rnn", document), "w", encoding="utf-8") as f:
            f.write(text)
    return folder

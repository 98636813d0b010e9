"""The record the training tools' checks share: each check printed, the failed ones kept."""

failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)


def exit_status():
    """The status a check script ends with: 1 with the count of failed checks printed, else 0."""
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0

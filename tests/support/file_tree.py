"""What a run left below a directory, for comparing whole output trees."""
import os


def tree(root, directories=True):
    """Every directory (its path ending in "/", with None; unless directories is false) and file
    below root, with the files' contents, by their paths relative to root."""
    found = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories if directories else ():
            found[os.path.relpath(os.path.join(directory, name), root) + "/"] = None
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found

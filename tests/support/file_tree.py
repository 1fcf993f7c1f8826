"""What a run left below a directory, for comparing whole output trees."""
import os


def tree(root):
    """Every directory (its path ending in "/", with None) and file below root, with the files'
    contents, by their paths relative to root."""
    found = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories:
            found[os.path.relpath(os.path.join(directory, name), root) + "/"] = None
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found

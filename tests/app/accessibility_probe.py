"""Reads and drives the running app as a screen reader does, through AT-SPI."""
import sys
import time

import pyatspi


def wait_for(find, what, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("not found: " + what)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(index)
        if candidate is not None and candidate.name in ("vesk", "Vesk", "dev.vesk.Vesk"):
            return candidate
    return None


def find(root, role, name):
    def matches(node):
        try:
            return node.getRole() == role and node.name == name and \
                node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False
    return pyatspi.findDescendant(root, matches, True)


def press(root, name):
    button = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, name), "button " + name)
    button.queryAction().doAction(0)


def type_into(root, name, text):
    field = wait_for(lambda: find(root, pyatspi.ROLE_TEXT, name) or
                     find(root, pyatspi.ROLE_PASSWORD_TEXT, name), "field " + name)
    field.queryEditableText().setTextContents(text)


vesk = wait_for(app, "the application on the accessibility bus")
wait_for(lambda: find(vesk, pyatspi.ROLE_HEADING, "SSH, SFTP, and a vault that syncs"), "welcome title")
wait_for(lambda: find(vesk, pyatspi.ROLE_PUSH_BUTTON, "Create an account"), "Create an account")
press(vesk, "Sign in")
wait_for(lambda: find(vesk, pyatspi.ROLE_HEADING, "Sign in"), "sign-in title")
type_into(vesk, "Email", "nobody@example.com")
type_into(vesk, "Master password", "not a password of anyone")
press(vesk, "Sign in")
wait_for(lambda: find(vesk, pyatspi.ROLE_LABEL, "That e-mail address or master password is not right."),
         "the server's refusal")
print("the welcome page, the sign-in fields and the refusal were read and used through AT-SPI")

#!/usr/bin/env python3
"""Reads the questionnaire over AT-SPI, the accessibility bus that screen readers
use on Linux: every drop-down must give its question and its chosen item, and
the date fields their own names.

Run in a private D-Bus session; the script starts its own virtual X server:
    dbus-run-session -- python3 screen_reader.py PROGRAM
Exits 0 when everything reads as expected, 1 with the differences otherwise."""

import os
import random
import select
import socket
import subprocess
import sys
import tempfile
import time


def free_display():
    """A display number free here and on the machine: X clients try the abstract
    socket first, which servers of other file-system views may hold."""
    for number in random.sample(range(200, 900), 700):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.bind("\0/tmp/.X11-unix/X%d" % number)
            except OSError:
                continue
        return number
    sys.exit("nenhum número de display livre")


X_LOG = tempfile.TemporaryFile()


def x_server_log():
    X_LOG.seek(0)
    return X_LOG.read().decode(errors="replace")


def start_x_server(seconds=20.0):
    """A virtual X server of this run's own; returns once it takes connections.
    It must not reset when its first client leaves (the accessibility bus
    launcher looks at it and goes): a reset refuses whoever connects meanwhile."""
    number = free_display()
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "1024x768x24"], pass_fds=(write,), stderr=X_LOG)
    os.close(write)
    end = time.monotonic() + seconds
    told = b""
    while time.monotonic() < end and not told.endswith(b"\n"):
        ready, _, _ = select.select([read], [], [], 0.2)
        if ready:
            chunk = os.read(read, 16)
            if not chunk:
                break
            told += chunk
    os.close(read)
    if told.strip() != str(number).encode():
        server.kill()
        sys.exit("o servidor X virtual :%d não começou em %.0f s" % (number, seconds))
    os.environ["DISPLAY"] = ":%d" % number
    return server


# The accessibility registry, started by the first use of the bindings, types
# the keys through this X server: it must know the display before it starts.
X_SERVER = start_x_server()
subprocess.run(["dbus-update-activation-environment", "DISPLAY"], check=True, timeout=20)
import pyatspi  # noqa: E402

WAIT_S = 30.0

# The six drop-downs: question, the tab that holds them, an item a person chooses.
CHOICES = [
    ("SEXO/GÊNERO", "Identificação", None),
    ("COR/ETNIA", "Identificação", None),
    ("ESTADO", "Identificação", None),
    ("REGIÃO", "Identificação", None),
    ("Resultado da sorologia", "Diagnóstico", "3. O TESTE PARA COVID19 FOI"),
    ("Resultado do PCR", "Diagnóstico", "3. O TESTE PARA COVID19 FOI"),
]
DATES = ["Data da coleta da sorologia", "Data da coleta do PCR", "9. DATA DO INÍCIO DO QUADRO INFECCIOSO"]

failures = []


def fail(text):
    failures.append(text)
    print("FALHA: " + text, flush=True)


def wait_for(what, predicate, seconds=WAIT_S):
    """Polls `predicate` until it gives something; bounded."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = predicate()
        except Ended:
            raise
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise TimeoutError("esperou %.0f s por: %s" % (seconds, what))


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_all(root, role, name=None, prefix=None):
    found = []
    for node in walk(root):
        try:
            if node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if prefix is not None and not node.name.startswith(prefix):
                continue
        except Exception:
            continue
        found.append(node)
    return found


def press(node, *names):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in names:
            action.doAction(i)
            return
    action.doAction(0)


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_program(program, home):
    config = os.path.join(home, "Vaskarol")
    os.makedirs(config, mode=0o700)
    ini = os.path.join(config, "KLV-COVID19.ini")
    # A closed port: the version check fails at once and the program goes on.
    with open(os.open(ini, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write("[General]\nServerBaseURL=http://127.0.0.1:%d\nServerUserName=medico\nServerPassword=x\n"
                % free_loopback_port())
    env = dict(os.environ, XDG_CONFIG_HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1", no_proxy="127.0.0.1,localhost")
    return subprocess.Popen([program], env=env)


class Ended(Exception):
    pass


def application(proc):
    if proc.poll() is not None:
        raise Ended("o programa terminou (%d) antes de aparecer no barramento; servidor X: %s"
                    % (proc.returncode, x_server_log()))
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == proc.pid:
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def open_tab(app, title, sign):
    """Presses the page's tab; the page is open once `sign` (a control on it) shows."""
    tab = wait_for("a aba " + title, lambda: find_all(app, pyatspi.ROLE_PAGE_TAB, name=title))[0]
    press(tab, "Press")
    wait_for("a aba %s aberta" % title, lambda: showing(sign()))


def combo_named(app, question):
    combos = [c for c in find_all(app, pyatspi.ROLE_COMBO_BOX)
              if c.name == question or c.name.startswith(question + ": ")]
    return combos[0] if len(combos) == 1 else None


def items(combo):
    found = []
    for node in walk(combo):
        if node.getRole() == pyatspi.ROLE_LIST_ITEM:
            found.append(node.name)
    return found


def choose_an_item(combo):
    """As a screen reader user does: the list opened by its action, then Down and Enter."""
    press(combo, "ShowMenu")
    wait_for("a lista de " + combo.name + " aberta",
             lambda: combo.childCount and showing(combo.getChildAtIndex(0)), 10)
    for key in (0xff54, 0xff0d):  # Down, Return
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        time.sleep(0.2)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        proc = start_program(program, home)
        try:
            app = wait_for("o programa no barramento de acessibilidade", lambda: application(proc))
            print("programa %d no barramento: %r" % (proc.pid, app.name), flush=True)
            consent = wait_for("a caixa do termo", lambda: [
                c for c in find_all(app, pyatspi.ROLE_CHECK_BOX) if c.description.startswith("Declaro")])[0]
            press(consent, "Toggle", "Press")
            wait_for("o termo marcado", lambda: consent.getState().contains(pyatspi.STATE_CHECKED))

            # The tests of question 3 open the two result lists.
            open_tab(app, "Diagnóstico", lambda: combo_named(app, "Resultado do PCR"))
            colhida = wait_for("Amostra colhida",
                               lambda: find_all(app, pyatspi.ROLE_RADIO_BUTTON, name="Amostra colhida"))[0]
            press(colhida, "Toggle", "Press")
            for box in ("Sorologia", "PCR"):
                check = wait_for(box, lambda: [c for c in find_all(app, pyatspi.ROLE_CHECK_BOX, name=box)
                                               if c.getState().contains(pyatspi.STATE_ENABLED)])[0]
                press(check, "Toggle", "Press")

            for question, tab, description in CHOICES:
                combo = wait_for("a lista " + question, lambda: combo_named(app, question), 10)
                open_tab(app, tab, lambda: combo)
                if combo.name != question:
                    fail("%s: sem item escolhido deveria ler só a pergunta, lê %r" % (question, combo.name))
                if description is not None and combo.description != description:
                    fail("%s: descrição %r, esperada %r" % (question, combo.description, description))
                choices = items(combo)
                choose_an_item(combo)
                try:
                    wait_for("o item escolhido em " + question, lambda: combo.name.startswith(question + ": "), 10)
                except TimeoutError:
                    fail("%s: depois da escolha o leitor ainda lê %r" % (question, combo.name))
                    continue
                item = combo.name[len(question) + 2:]
                if item not in [c.strip() for c in choices]:
                    fail("%s: o nome %r não traz um dos itens %r" % (question, combo.name, choices))
                print("lista: %r (%r)" % (combo.name, combo.description), flush=True)

            for tab, names in (("Diagnóstico", DATES[:2]), ("Sintomas", DATES[2:])):
                open_tab(app, tab, lambda: find_all(app, pyatspi.ROLE_TEXT, name=names[0])[0])
                for name in names:
                    fields = [t for t in find_all(app, pyatspi.ROLE_TEXT, name=name)]
                    if len(fields) != 1:
                        fail("campo de data %r: %d campos de texto com esse nome" % (name, len(fields)))
                    else:
                        print("data: %r" % fields[0].name, flush=True)
        except (TimeoutError, Ended) as e:
            fail(str(e))
        finally:
            for process in (proc, X_SERVER):
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
    if failures:
        print("%d falha(s)" % len(failures))
        return 1
    print("tudo lido como esperado")
    return 0


if __name__ == "__main__":
    sys.exit(main())

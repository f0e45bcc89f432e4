// The page around the program: which times it shows, the keys of a touch screen, the soft
// keyboard, working offline and taking new versions, and keeping the screen on. Whatever the
// browser refuses, the program still runs, and the line under the picture says what is missing.
// Each part is set up by a function of its own below; the program reaches the page through the
// object `stundenring` they make up.
"use strict";

const stundenring = (() => {
    // The lines under the picture that say what the browser refuses, each once.
    const problemLines = () => {
        const problems = document.getElementById("problems");
        const told = new Set();
        return text => {
            if (told.has(text)) return;
            told.add(text);
            const line = document.createElement("div");
            line.textContent = text;
            problems.appendChild(line);
        };
    };

    // The times: the address decides (so that a link can be shared), else the last visit's
    // choice. The result is "echt" or "damals".
    const chooseTimes = tell => {
        const address = new URL(window.location.href);
        let stored = null;
        try {
            stored = window.localStorage.getItem("stundenring.zeiten");
        } catch (error) {
            tell("Der Browser erlaubt keinen Speicher: die Wahl der Zeiten gilt nur für diesen " +
                 "Besuch.");
        }
        const asked = address.searchParams.get("zeiten");
        const times = asked === "echt" || asked === "damals" ? asked
                                                              : stored === "echt" ? "echt" : "damals";
        const keep = choice => {
            try {
                window.localStorage.setItem("stundenring.zeiten", choice);
            } catch (error) {
            }
        };
        if (asked === times) keep(times);
        for (const button of document.querySelectorAll("[data-zeiten]")) {
            const choice = button.dataset.zeiten;
            button.setAttribute("aria-pressed", String(choice === times));
            button.addEventListener("click", () => {
                if (choice === times) return;
                keep(choice);
                address.searchParams.set("zeiten", choice);
                window.location.assign(address.href);  // the program starts again in the other times
            });
        }
        return times;
    };

    // A key as a keyboard would press it.
    const press = (key, code) => {
        window.dispatchEvent(new KeyboardEvent("keydown", {key, code, bubbles: true}));
        window.dispatchEvent(new KeyboardEvent("keyup", {key, code, bubbles: true}));
    };
    const type = text => {
        if (text && typeof Module !== "undefined" && Module.stundenringPage)
            Module.stundenringPage.type(text);
    };

    // The soft keyboard types into a field that never keeps what it gets: the program takes
    // only committed text. A keyboard that composes a word shows each draft in the field and
    // then commits the word; the drafts are not typing. Returns what ends a composition, so
    // that a key tapped during one comes after the word.
    const softKeyboard = () => {
        const field = document.getElementById("text");
        let composing = false;
        const take = () => {
            type(field.value);
            field.value = "";
        };
        document.getElementById("type").addEventListener("click", () => field.focus());
        field.addEventListener("compositionstart", () => { composing = true; });
        field.addEventListener("compositionend", () => {
            composing = false;
            take();
        });
        field.addEventListener("input", event => {
            if (event.isComposing || composing) return;
            if (event.inputType === "insertText" || event.inputType === "insertFromPaste") take();
            else field.value = "";  // nothing committed (a correction of a word long gone)
        });
        // Backspace, also in the empty field, where it deletes nothing and so changes nothing.
        field.addEventListener("beforeinput", event => {
            if (event.isComposing || composing || event.inputType !== "deleteContentBackward")
                return;
            event.preventDefault();
            press("Backspace", "Backspace");
        });
        // The keys of a composition are the keyboard's, not the program's. Listening first on
        // the window, before the program, this can keep them from it.
        window.addEventListener("keydown", event => {
            if (event.isComposing || event.keyCode === 229) event.stopImmediatePropagation();
        }, true);
        return () => {
            if (!composing) return;
            field.blur();  // which commits the word
            field.focus();
        };
    };

    // The keys of a touch screen type as a keyboard's would.
    const touchKeys = endComposition => {
        for (const button of document.querySelectorAll("#keys [data-key]")) {
            // The tap stays a tap: no focus moves, no zoom, no text is selected.
            button.addEventListener("pointerdown", event => event.preventDefault());
            button.addEventListener("click", () => {
                endComposition();
                press(button.dataset.key, button.dataset.code);
            });
        }
    };

    // Installing, offline and new versions: the manifest names the app, a worker keeps the
    // page's files and asks the server for each first. Both need a server; a page opened from
    // disk has its files anyway. A page left open (a wall clock, for weeks) looks for a new
    // version now and then, and starts again in it once nobody has typed for a minute.
    const updateCheckMs = 3 * 3600 * 1000;
    const quietBeforeRestartMs = 60 * 1000;
    const keepOffline = tell => {
        if (!window.location.protocol.startsWith("http")) return;
        const manifest = document.createElement("link");
        manifest.rel = "manifest";
        manifest.href = "manifest.webmanifest";
        document.head.appendChild(manifest);
        if ("serviceWorker" in navigator) {
            navigator.serviceWorker.register("sw.js").catch(() => {
                tell("Die Seite kann sich nicht für den Betrieb ohne Netz einrichten.");
            });
        } else {
            tell("Dieser Browser hält die Seite nicht für den Betrieb ohne Netz bereit.");
        }
        // The build names each file with its content's hash: other names, another version.
        const names = page => [...page.querySelectorAll("script[src]")].map(
            script => script.getAttribute("src")).join(" ");
        const running = names(document);
        let restart = null;  // once a new version is found, the start in it; each input delays it
        const restartWhenQuiet = () => {
            clearTimeout(restart);
            restart = setTimeout(() => window.location.reload(), quietBeforeRestartMs);
        };
        for (const kind of ["keydown", "pointerdown"])
            window.addEventListener(kind, () => { if (restart !== null) restartWhenQuiet(); }, true);
        const look = () => {
            fetch("./", {cache: "no-cache"}).then(response => response.ok ? response.text() : "")
                .then(text => {
                    const served = names(new DOMParser().parseFromString(text, "text/html"));
                    if (served && served !== running) restartWhenQuiet();
                    else setTimeout(look, updateCheckMs);
                })
                .catch(() => setTimeout(look, updateCheckMs));
        };
        setTimeout(look, updateCheckMs);
    };

    // In full screen the page stands as a wall clock: the screen stays on.
    const keepAwake = tell => {
        let lock = null;
        document.addEventListener("fullscreenchange", () => {
            if (document.fullscreenElement && navigator.wakeLock) {
                navigator.wakeLock.request("screen").then(held => { lock = held; }).catch(() => {
                    tell("Der Bildschirm kann nicht wach gehalten werden.");
                });
            } else if (lock) {
                lock.release().catch(() => {});
                lock = null;
            }
        });
    };

    const tell = problemLines();
    const times = chooseTimes(tell);
    touchKeys(softKeyboard());
    keepOffline(tell);
    keepAwake(tell);

    return {
        times,
        note: text => { document.getElementById("note").textContent = text; },
        tell,
        // The program has ended: nothing is left to type into.
        end: () => {
            document.body.classList.add("ended");
            document.getElementById("text").blur();
        },
    };
})();

// The page around the program: which times it shows, the keys of a touch screen, the soft
// keyboard, working offline and taking new versions, keeping the screen on, and the screen as
// text for screen readers. Whatever the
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

    // The screen as text beside the canvas, for screen readers, made from what the program
    // hands over (the framebuffer's cells, read as the screens lay them out): the overview as a
    // table, the menu as a list, a prompt as a labelled line, a box as an alert dialog; one
    // polite live region that speaks when the screen itself changes, never for the ticking
    // clock; reading all times aloud on request, and copying the overview. Returns what takes
    // the program's text.
    const screenReader = () => {
        const layer = document.getElementById("reader");
        const live = document.getElementById("reader-live");
        const field = document.getElementById("text");
        const fieldLabel = field.getAttribute("aria-label");
        // Speaking twice within a second would cut the first one off.
        const quietMs = 1000;
        // The overview's rows are redrawn one after the other over 3.6 s: its table follows them
        // while they first fill in and once they have all taken a new minute, not row by row.
        const fillingMs = 5000;
        const settleMs = 4000;

        let shown = null;        // the text the layer shows
        let latest = null;       // the last text the program handed over
        let shownAt = 0;         // when the screen last changed its kind
        let settling = null;     // a pending redraw of the overview after a new minute
        let lastSpoken = -Infinity;
        let pendingSpeech = null;

        const element = (name, text, attributes = {}) => {
            const made = document.createElement(name);
            if (text !== undefined) made.textContent = text;
            for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
            return made;
        };

        const speak = text => {
            const say = () => {
                pendingSpeech = null;
                lastSpoken = performance.now();
                // A region that changes to the same text again says nothing: clear it first.
                live.textContent = "";
                window.setTimeout(() => { live.textContent = text; }, 50);
            };
            if (pendingSpeech) window.clearTimeout(pendingSpeech);
            const wait = lastSpoken + quietMs - performance.now();
            pendingSpeech = wait > 0 ? window.setTimeout(say, wait) : null;
            if (wait <= 0) say();
        };

        const placeText = place => place[0] + " " + place[1] + (place[2] ? " " + place[2] : "");

        const render = text => {
            shown = text;
            layer.replaceChildren(element("h1", "STUNDENRING " + text.heading));
            // The menu's first line is its title, the others its items.
            const paragraphs = text.kind === "menu" ? text.lines.slice(0, 1) : text.lines;
            for (const line of paragraphs) layer.appendChild(element("p", line));
            if (text.kind === "overview") {
                const table = element("table");
                table.appendChild(element("caption", "Ortszeiten um " + text.heading));
                const head = element("tr");
                head.append(element("th", "Ort", {scope: "col"}), element("th", "Zeit", {scope: "col"}),
                            element("th", "Tag", {scope: "col"}));
                table.appendChild(head);
                for (const place of text.places) {
                    const row = element("tr");
                    row.append(element("th", place[0], {scope: "row"}), element("td", place[1]),
                               element("td", place[2]));
                    table.appendChild(row);
                }
                layer.appendChild(table);
            } else if (text.kind === "menu") {
                const list = element("ul", undefined, {"aria-label": text.lines[0] || ""});
                for (const line of text.lines.slice(1)) list.appendChild(element("li", line));
                layer.appendChild(list);
            } else if (text.kind === "prompt") {
                const label = element("label", text.prompt, {for: "reader-line"});
                const line = element("input", undefined, {id: "reader-line", readonly: "",
                                                           value: text.typed});
                layer.append(label, line);
            } else if (text.kind === "box") {
                const box = element("div", undefined, {role: "alertdialog",
                                                       "aria-labelledby": "reader-box-text"});
                box.appendChild(element("p", text.boxLines.join(" "), {id: "reader-box-text"}));
                for (const button of text.buttons) box.appendChild(element("button", button,
                                                                            {tabindex: "-1"}));
                layer.appendChild(box);
            }
            if (text.hint && text.kind !== "prompt") layer.appendChild(element("p", text.hint));
            // The soft keyboard's field is the one that takes a typed line: it is named after the
            // prompt that waits.
            field.setAttribute("aria-label", text.kind === "prompt" ? text.prompt : fieldLabel);
        };

        // What the live region says when the screen becomes this one.
        const announcement = text => {
            switch (text.kind) {
                case "overview": return "Übersicht " + text.heading + ". " + text.hint;
                case "menu": return text.lines.join(". ") + ". " + text.hint;
                case "prompt": return text.prompt;
                case "box": return text.boxLines.join(" ") + ". " + text.buttons.join(", ");
                default: return "";
            }
        };
        // A new screen, as opposed to the same one with a new minute, a typed key or another button.
        const screenOf = text => [text.kind, text.hint, text.prompt, ...text.boxLines].join("\n");

        const show = json => {
            const text = JSON.parse(json);
            latest = text;
            const now = performance.now();
            const newScreen = !shown || screenOf(text) !== screenOf(shown);
            if (newScreen) {
                shownAt = now;
                if (settling) window.clearTimeout(settling);
                settling = null;
                render(text);
                const said = announcement(text);
                if (said) speak(said);
                return;
            }
            if (text.kind !== "overview") {
                render(text);  // a prompt's typed line, a box's other button
                return;
            }
            if (now - shownAt < fillingMs) {
                render(text);
            } else if (text.heading !== shown.heading && !settling) {
                settling = window.setTimeout(() => {
                    settling = null;
                    if (latest.kind === "overview") render(latest);
                }, settleMs);
            }
        };

        const readAll = () => {
            const text = latest && latest.kind === "overview" ? latest : shown;
            if (!text || text.kind !== "overview") {
                speak(text ? announcement(text) : "");
                return;
            }
            speak("STUNDENRING " + text.heading + ". " + text.places.map(placeText).join(". "));
        };

        const copy = () => {
            const page = typeof Module !== "undefined" && Module.stundenringPage;
            const overviewCopy = page ? page.overviewCopy() : "";
            if (!overviewCopy) return Promise.resolve(false);
            if (navigator.clipboard && navigator.clipboard.writeText) {
                return navigator.clipboard.writeText(overviewCopy).then(() => true, () => false);
            }
            const area = element("textarea");
            area.value = overviewCopy;
            document.body.appendChild(area);
            area.select();
            let done = false;
            try {
                done = document.execCommand("copy");
            } catch (error) {
            }
            area.remove();
            return Promise.resolve(done);
        };

        document.getElementById("vorlesen").addEventListener("click", readAll);
        document.getElementById("kopieren").addEventListener("click", () => {
            copy().then(done => speak(done ? "Übersicht kopiert." : "Kopieren nicht möglich."));
        });

        return show;
    };

    // Keys go to the program while the picture (or nothing, or the soft keyboard's field) has
    // the focus; a control under the picture that has it gets its own keys, Enter and Space
    // among them. Listening first on the window, before the program, this keeps them from it.
    const keyboardFocus = () => {
        const canvas = document.getElementById("screen");
        const field = document.getElementById("text");
        window.addEventListener("keydown", event => {
            const focused = document.activeElement;
            if (!focused || focused === document.body || focused === canvas || focused === field)
                return;
            event.stopImmediatePropagation();
        }, true);
    };

    const tell = problemLines();
    const times = chooseTimes(tell);
    touchKeys(softKeyboard());
    keepOffline(tell);
    keepAwake(tell);
    keyboardFocus();
    const screenText = screenReader();

    return {
        times,
        note: text => { document.getElementById("note").textContent = text; },
        tell,
        // The screen's text, as JSON, whenever it changed.
        screenText,
        // The program has ended: nothing is left to type into.
        end: () => {
            document.body.classList.add("ended");
            document.getElementById("text").blur();
        },
    };
})();

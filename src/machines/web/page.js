// The page around the program: which times it shows, the keys of a touch screen, the soft
// keyboard, working offline and keeping the screen on. Whatever the browser refuses, the program
// still runs, and the line under the picture says what is missing.
"use strict";

const stundenring = (() => {
    const problems = document.getElementById("problems");
    const told = new Set();
    const tell = text => {
        if (told.has(text)) return;
        told.add(text);
        const line = document.createElement("div");
        line.textContent = text;
        problems.appendChild(line);
    };

    // The times: the address decides (so that a link can be shared), else the last visit's choice.
    const address = new URL(window.location.href);
    let stored = null;
    try {
        stored = window.localStorage.getItem("stundenring.zeiten");
    } catch (error) {
        tell("Der Browser erlaubt keinen Speicher: die Wahl der Zeiten gilt nur für diesen Besuch.");
    }
    const asked = address.searchParams.get("zeiten");
    const times = asked === "echt" || asked === "damals" ? asked : stored === "echt" ? "echt" : "damals";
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

    // The keys of a touch screen type as a keyboard's would.
    const press = (key, code) => {
        window.dispatchEvent(new KeyboardEvent("keydown", {key, code, bubbles: true}));
        window.dispatchEvent(new KeyboardEvent("keyup", {key, code, bubbles: true}));
    };
    for (const button of document.querySelectorAll("#keys [data-key]")) {
        // The tap stays a tap: no focus moves, no zoom, no text is selected.
        button.addEventListener("pointerdown", event => event.preventDefault());
        button.addEventListener("click", () => press(button.dataset.key, button.dataset.code));
    }
    // The soft keyboard types into a field that never keeps what it gets: the program takes it.
    const field = document.getElementById("text");
    document.getElementById("type").addEventListener("click", () => field.focus());
    field.addEventListener("input", event => {
        if (event.inputType === "deleteContentBackward") press("Backspace", "Backspace");
        else if (field.value && Module.stundenringPage) Module.stundenringPage.type(field.value);
        field.value = "";
    });

    // Installing and offline: the manifest names the app, a worker keeps the page's files. Both
    // need a server; a page opened from disk has its files anyway.
    if (window.location.protocol.startsWith("http")) {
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
    }

    // In full screen the page stands as a wall clock: the screen stays on.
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

    return {
        times,
        note: text => { document.getElementById("note").textContent = text; },
        tell,
    };
})();

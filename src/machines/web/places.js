// The visitor's own places: kept in the browser, shared as a link, edited in a small editor
// beside the picture. The list is the places file's text, which the program reads and checks
// as the native program reads a file; what it refuses is shown beside its line.
"use strict";

const stundenringPlaces = (() => {
    const storageKey = "stundenring.orte";
    // The link's form: a version, a point, the text as URL-safe base64 of its UTF-8.
    const linkVersion = "1";

    const encode = text => {
        let binary = "";
        for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
        return linkVersion + "." +
            btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    };
    const decode = value => {
        const point = value.indexOf(".");
        if (point < 0 || value.slice(0, point) !== linkVersion) return null;
        try {
            const binary = atob(value.slice(point + 1).replace(/-/g, "+").replace(/_/g, "/"));
            const bytes = Uint8Array.from(binary, c => c.charCodeAt(0));
            return new TextDecoder("utf-8", {fatal: true}).decode(bytes);
        } catch (error) {
            return null;
        }
    };

    // The list: from the address (a shared link), else from the last visit.
    const address = new URL(window.location.href);
    const asked = address.searchParams.get("orte");
    let text = asked === null ? null : decode(asked);
    let linkUnreadable = asked !== null && text === null;
    try {
        if (text !== null) window.localStorage.setItem(storageKey, text);
        else if (asked === null) text = window.localStorage.getItem(storageKey);
    } catch (error) {
        // Without storage the list lives in the address alone.
    }

    // Places as the editor holds them, with the line of the text each came from.
    const parse = source => {
        const places = [];
        source.split("\n").forEach((raw, index) => {
            const line = raw.replace(/\r$/, "").trim();
            if (!line || line.startsWith("#")) return;
            const blank = line.search(/[ \t]/);
            places.push({
                zone: blank < 0 ? line : line.slice(0, blank),
                label: blank < 0 ? "" : line.slice(blank).trim(),
                line: index + 1,
            });
        });
        return places;
    };
    const format = places => places.map(p => p.zone.trim() + "  " + p.label.trim()).join("\n") +
        "\n";

    let oldText = "";
    let refused = null;  // {line, what} of the list the program would not take
    let editor = null;

    const restart = newText => {
        const next = new URL(window.location.href);
        try {
            if (newText === null) window.localStorage.removeItem(storageKey);
            else window.localStorage.setItem(storageKey, newText);
        } catch (error) {
        }
        if (newText === null) next.searchParams.delete("orte");
        else next.searchParams.set("orte", encode(newText));
        window.location.assign(next.href);  // the program starts again with the list
    };

    const button = (label, title, action) => {
        const made = document.createElement("button");
        made.type = "button";
        made.textContent = label;
        if (title) made.setAttribute("aria-label", title);
        made.addEventListener("click", action);
        return made;
    };

    const build = () => {
        const style = document.createElement("style");
        style.textContent = `
          #orte-editor { position: fixed; inset: 0; z-index: 10; overflow-y: auto; cursor: auto;
                         background: #111; color: #ddd; font: 16px sans-serif; padding: 8px; }
          #orte-editor[hidden] { display: none; }
          #orte-editor ol { padding-left: 28px; margin: 8px 0; }
          #orte-editor li { margin: 0 0 8px; }
          #orte-editor input { font: inherit; min-height: 40px; box-sizing: border-box;
                               background: #000; color: #fff; border: 1px solid #555; }
          #orte-editor .label { width: 11em; max-width: 45vw; }
          #orte-editor .zone { width: 13em; max-width: 50vw; }
          #orte-editor button { font: inherit; min-width: 44px; min-height: 44px; margin: 2px;
                                color: #fff; background: #222; border: 1px solid #555;
                                border-radius: 6px; }
          #orte-editor .fault { color: #f55; }
          #orte-editor .link { width: 100%; }`;
        document.head.appendChild(style);
        const panel = document.createElement("section");
        panel.id = "orte-editor";
        panel.hidden = true;
        panel.setAttribute("aria-label", "Orte");
        const heading = document.createElement("h2");
        heading.textContent = "Orte";
        const hint = document.createElement("p");
        hint.textContent = "Bis zu 22 Orte: ein Name (höchstens 19 Zeichen) und eine Zeitzone. " +
            "Eigene Orte zeigen echte Ortszeiten.";
        const list = document.createElement("ol");
        const zones = document.createElement("datalist");
        zones.id = "orte-zones";
        try {
            for (const zone of Intl.supportedValuesOf("timeZone")) {
                const option = document.createElement("option");
                option.value = zone;
                zones.appendChild(option);
            }
        } catch (error) {
            // An older browser: the zone is typed without suggestions.
        }
        const fault = document.createElement("p");
        fault.className = "fault";
        const link = document.createElement("input");
        link.className = "link";
        link.readOnly = true;
        link.setAttribute("aria-label", "Link zu diesen Orten");
        const row = place => {
            const item = document.createElement("li");
            const label = document.createElement("input");
            label.className = "label";
            label.value = place.label;
            label.maxLength = 19;
            label.placeholder = "Name";
            label.setAttribute("aria-label", "Name");
            const zone = document.createElement("input");
            zone.className = "zone";
            zone.value = place.zone;
            zone.setAttribute("list", "orte-zones");
            zone.placeholder = "Zone";
            zone.autocapitalize = "off";
            zone.spellcheck = false;
            zone.setAttribute("aria-label", "Zeitzone");
            const message = document.createElement("div");
            message.className = "fault";
            if (refused && refused.line === place.line) message.textContent = refused.what;
            const move = step => () => {
                const other = step < 0 ? item.previousElementSibling : item.nextElementSibling;
                if (!other) return;
                list.insertBefore(item, step < 0 ? other : other.nextElementSibling);
            };
            item.append(label, " ", zone, " ", button("↑", "nach oben", move(-1)),
                        button("↓", "nach unten", move(1)),
                        button("✕", "entfernen", () => item.remove()), message);
            return item;
        };
        const shown = () => [...list.children].map(item => ({
            label: item.querySelector(".label").value,
            zone: item.querySelector(".zone").value,
        }));
        const actions = document.createElement("div");
        actions.append(
            button("Ort hinzufügen", null, () => {
                if (list.children.length < 22) list.appendChild(row({label: "", zone: ""}));
            }),
            button("Übernehmen", null, () => {
                const places = shown().filter(p => p.zone.trim() || p.label.trim());
                restart(places.length ? format(places) : null);
            }),
            button("wie damals", null, () => restart(null)),
            button("Schließen", null, () => { panel.hidden = true; }));
        panel.append(heading, hint, fault, list, zones, actions, link);
        document.body.appendChild(panel);
        return {
            open() {
                list.replaceChildren(...parse(text !== null ? text : oldText).map(row));
                fault.textContent = linkUnreadable ? "Der Link enthält keine lesbaren Orte." :
                    refused && refused.line === 0 ? refused.what : "";
                link.value = text !== null ? (() => {
                    const shared = new URL(window.location.href);
                    shared.searchParams.set("orte", encode(text));
                    return shared.href;
                })() : "";
                panel.hidden = false;
            },
        };
    };

    const open = () => {
        if (!editor) editor = build();
        editor.open();
    };
    // The control stands in the line of the times' choice, so that the picture keeps its room.
    const start = () => {
        const beside = document.getElementById("echt") || document.getElementById("bar");
        if (!beside) return;
        const control = button("Orte", null, open);
        control.id = "orte";
        if (beside.id === "echt") beside.after(" \u00b7 ", control);
        else beside.appendChild(control);
        if (linkUnreadable) open();
    };
    if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
    else start();

    return {
        // The list's text for the program, or null for the old places.
        text: () => text,
        // The old places in the list's form, as a start for the editor.
        offer: old => { oldText = old; },
        // The program would not take the list: the editor says why, beside the line.
        refuse: (line, what) => {
            refused = {line, what};
            open();
        },
    };
})();

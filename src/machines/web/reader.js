// The screen as text beside the canvas, for screen readers: the overview as a table, the menu as
// a list, a prompt as a labelled line, a box as an alert dialog; one polite live region that
// speaks when the screen itself changes, never for the ticking clock; reading all times aloud on
// request, and copying the overview.
"use strict";

const stundenringReader = (() => {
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
    let overviewCopy = "";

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
            overviewCopy = text.overviewCopy;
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

    return {show};
})();

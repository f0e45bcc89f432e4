// Reads the text cells of a screenshot of the page by matching each against the reference's glyphs
// scaled as the picture is, its neighbours around it: the best match among all glyphs of the reference screen, however
// smooth or sharp the browser scaled it. Evaluated in the page as an expression whose value is
// a function of (screenshot PNG as base64, reference palette indices as base64, reference height,
// picture rect [x, y, width, height], cells [[row, column], ...] counted from 1); it resolves to
// the cells read wrong, as "row:column".
(async (shot, reference, height, rect, cells) => {
    const image = new Image();
    image.src = "data:image/png;base64," + shot;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d", {willReadFrequently: true});
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    const light = (x, y) => {
        const i = 4 * (y * image.width + x);
        return rgba[i] + rgba[i + 1] + rgba[i + 2];
    };
    const lit = Uint8Array.from(atob(reference), c => c.charCodeAt(0) ? 1 : 0);
    const cellHeight = height === 350 ? 14 : 16;
    const [left, top, width, shownHeight] = rect;
    const sx = width / 640, sy = shownHeight / height;
    const glyphOf = (row, column) => {
        let key = "";
        for (let y = 0; y < cellHeight; ++y)
            for (let x = 0; x < 8; ++x)
                key += lit[((row - 1) * cellHeight + y) * 640 + (column - 1) * 8 + x];
        return key;
    };
    const glyphs = new Map();
    for (let row = 1; row <= height / cellHeight; ++row)
        for (let column = 1; column <= 80; ++column) glyphs.set(glyphOf(row, column), null);
    const patterns = [...glyphs.keys()];
    // The screenshot's pixels that show a cell, and each glyph as it would show there.
    const score = (shown, expected) => {
        const n = shown.length;
        const mean = a => a.reduce((s, v) => s + v, 0) / n;
        const ms = mean(shown), me = mean(expected);
        let cross = 0, ss = 0, ee = 0;
        for (let i = 0; i < n; ++i) {
            cross += (shown[i] - ms) * (expected[i] - me);
            ss += (shown[i] - ms) ** 2;
            ee += (expected[i] - me) ** 2;
        }
        if (ee === 0) return ss < n * 4 ? 1 : -1;  // a blank glyph: a dark, even cell
        return ss === 0 ? -1 : cross / Math.sqrt(ss * ee);
    };
    const wrong = [];
    for (const [row, column] of cells) {
        const x0 = Math.floor(left + (column - 1) * 8 * sx), x1 = Math.ceil(left + column * 8 * sx);
        const y0 = Math.floor(top + (row - 1) * cellHeight * sy);
        const y1 = Math.ceil(top + row * cellHeight * sy);
        const shown = [];
        for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) shown.push(light(x, y));
        let best = -2, bestPattern = null;
        for (const pattern of patterns) {
            const expected = [];
            for (let y = y0; y < y1; ++y) {
                for (let x = x0; x < x1; ++x) {
                    // The framebuffer's pixels under this screen pixel, each by the part it
                    // covers: the glyph's inside the cell, the reference's around it.
                    const u0 = (x - left) / sx, u1 = u0 + 1 / sx;
                    const v0 = (y - top) / sy, v1 = v0 + 1 / sy;
                    let sum = 0;
                    for (let v = Math.max(0, Math.floor(v0)); v < Math.min(height, v1); ++v) {
                        for (let u = Math.max(0, Math.floor(u0)); u < Math.min(640, u1); ++u) {
                            const cu = u - (column - 1) * 8, cv = v - (row - 1) * cellHeight;
                            const on = cu >= 0 && cu < 8 && cv >= 0 && cv < cellHeight
                                ? pattern[cv * 8 + cu] === "1" : lit[v * 640 + u] === 1;
                            if (on)
                                sum += (Math.min(u + 1, u1) - Math.max(u, u0)) *
                                       (Math.min(v + 1, v1) - Math.max(v, v0));
                        }
                    }
                    expected.push(sum);
                }
            }
            const s = score(shown, expected);
            if (s > best) {
                best = s;
                bestPattern = pattern;
            }
        }
        if (bestPattern !== glyphOf(row, column)) wrong.push(row + ":" + column);
    }
    return wrong;
})

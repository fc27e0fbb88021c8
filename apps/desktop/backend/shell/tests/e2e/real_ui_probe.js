// Run by the window's test host in the program's own interface. The scenario comes from the test
// host (e2e_scenario) with its documents (e2e_data); the probe waits for what the interface
// shows, asks the driver for real input (keys, typing, pointer moves, clicks and the wheel
// through xdotool) and for screenshots, and writes every check to the console ("e2e: ok …" /
// "e2e: FAIL …"); figures go out as "e2e: figures {json}". Each scenario reads the interface
// only through its DOM: the page pictures, the toolbar, the tab strip, the sidebar, dialogs.
(async () => {
  const shell = window.velkoraShell;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const show = (value) => (typeof value === 'string' ? value : JSON.stringify(value));
  const checks = [];
  const check = (name, ok, detail) => {
    checks.push(Boolean(ok));
    console.log(`e2e: ${ok ? 'ok' : 'FAIL'} ${name}${detail === undefined ? '' : ` — ${show(detail)}`}`);
    return Boolean(ok);
  };
  const same = (name, actual, expected) => {
    const ok = JSON.stringify(actual) === JSON.stringify(expected);
    return check(name, ok, ok ? undefined : `${show(actual)} instead of ${show(expected)}`);
  };
  // A check that the rest of the scenario stands on: when it fails the scenario ends here.
  const need = (name, ok, detail) => {
    if (!check(name, ok, detail)) throw new Error(`failed: ${name}`);
  };
  const figures = (values) => console.log(`e2e: figures ${JSON.stringify(values)}`);

  // How many times longer than usual a wait may last: more in the sanitizer builds (the
  // scenario's data says so).
  let slowness = 1;
  // Waits for a condition; the limit is only a safety net for slow machines.
  const waitFor = async (predicate, ms = 15000) => {
    const end = Date.now() + ms * slowness;
    while (Date.now() < end) {
      if (await predicate()) return true;
      await sleep(25);
    }
    return Boolean(await predicate());
  };
  // Waits until `read()` has given the same value for `ms` milliseconds; that value.
  const settled = async (read, ms = 400, limit = 15000) => {
    const end = Date.now() + limit * slowness;
    let value = read();
    let since = Date.now();
    while (Date.now() < end && Date.now() - since < ms) {
      await sleep(25);
      const now = read();
      if (JSON.stringify(now) !== JSON.stringify(value)) {
        value = now;
        since = Date.now();
      }
    }
    return value;
  };

  // The texts of a comparison's progress overlay, each change from the start of the page.
  const overlayTexts = [];
  new MutationObserver(() => {
    const text = document.querySelector('.cmp-overlay')?.textContent;
    if (text && text !== overlayTexts[overlayTexts.length - 1]) overlayTexts.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
  // Every notice text shown since the start of the page (an information notice goes after a
  // few seconds, which a slow machine may spend loading a picture).
  const noticesSeen = new Set();
  new MutationObserver(() => {
    for (const toast of document.querySelectorAll('.toasts .toast')) noticesSeen.add(toast.textContent);
  }).observe(document, { subtree: true, childList: true, characterData: true });

  let requests = 0;
  const driver = async (what) => {
    if (!(await shell.invoke('e2e_request', { id: `p${++requests}`, what }))) {
      throw new Error(`the driver did not answer ${what}`);
    }
  };
  const keys = (list) => driver(`keys ${list}`);
  const type = (text) => driver(`type ${text}`);
  const shot = (name) => driver(`shot ${name}`);

  // The page's parts, read from the DOM.
  const one = (selector) => document.querySelector(selector);
  const all = (selector) => [...document.querySelectorAll(selector)];
  const ui = {
    area: () => one('.page-area'),
    slots: () => all('.page-area .page-slot'),
    slot: (page) => one(`.page-area .page-slot[data-page="${page}"]`),
    // The page pictures that have loaded, in page order, and the one of a page.
    pictures: () =>
      all('.page-area .page-slot img.page').filter((img) => img.complete && img.naturalWidth > 0),
    picture: (page) => {
      const img = one(`.page-area .page-slot[data-page="${page}"] img.page`);
      return img && img.complete && img.naturalWidth > 0 ? img : null;
    },
    // The band of an edited line laid over the page's picture, once loaded.
    band: (page) => {
      const img = one(`.page-area .page-slot[data-page="${page}"] img.page-band`);
      return img && img.complete && img.naturalWidth > 0 ? img : null;
    },
    zoomLabel: () => one('button[aria-label="Масштаб"]')?.textContent.trim() ?? null,
    pageField: () => one('.page-field input'),
    pageNumber: () => Number(one('.page-field input')?.value),
    tabs: () => all('.doctabs .doctab'),
    activeTab: () => one('.doctabs .doctab.active .name')?.textContent ?? null,
    thumbs: () => all('.sidebar .thumb'),
    thumbList: () => one('.sidebar .scroll'),
    loadedThumbs: () => all('.sidebar .thumb img.pic').filter((img) => img.complete && img.naturalWidth > 0),
    dialog: (title) => one(`.modal[aria-label="${title}"]`),
    emptyState: () => one('.page-area .empty'),
    saveButton: () => one('button[aria-label="Сохранить"]'),
  };
  // Page pictures come from the back end's page route: velkora://localhost/page/<doc>/<page>/<width>.
  const PICTURE_ADDRESS = /^velkora:\/\/localhost\/page\/(\d+)\/(\d+)\/(\d+)\b/;
  const pictureParts = (img) => {
    const match = PICTURE_ADDRESS.exec(img?.src ?? '');
    return match ? { doc: Number(match[1]), page: Number(match[2]), width: Number(match[3]) } : null;
  };
  // The pages whose slots lie in the area's visible part.
  const pagesInView = () => {
    const box = ui.area().getBoundingClientRect();
    return ui
      .slots()
      .filter((slot) => {
        const r = slot.getBoundingClientRect();
        return r.bottom > box.top && r.top < box.bottom;
      })
      .map((slot) => Number(slot.dataset.page));
  };
  const slotWidth = (page) => ui.slot(page)?.getBoundingClientRect().width ?? 0;
  // The page slot under a point of the page.
  const slotAt = (x, y) => document.elementFromPoint(x, y)?.closest('.page-slot');

  // The screen position of the page's top left corner, learnt from a pointer move: the pointer
  // is put on a known screen point and the page's mousemove tells where that point lies in it.
  const pointer = { x: 0, y: 0, ready: false };
  // Moves the pointer to the screen point (x, y), by way of a point beside it so that the page
  // hears a move even when the pointer was there already, and waits until the page has heard it
  // there: the driver answers once the moves are sent, the page hears them later. The last move
  // the page heard, or null.
  const movePointer = async (x, y) => {
    let last = null;
    const seen = (event) => {
      last = event;
    };
    window.addEventListener('mousemove', seen, true);
    try {
      await driver(`xdotool mousemove ${x + 7} ${y + 7} sleep 0.1 mousemove ${x} ${y}`);
      await waitFor(() => last && last.screenX === x && last.screenY === y, 5000);
    } finally {
      window.removeEventListener('mousemove', seen, true);
    }
    return last;
  };
  const calibrate = async () => {
    const at = { x: 640, y: 480 };
    const last = await movePointer(at.x, at.y);
    need('the pointer reaches the page', last !== null);
    Object.assign(pointer, { x: at.x - last.clientX, y: at.y - last.clientY, ready: true });
  };
  // The screen point at fractions (fx, fy) of an element's box.
  const screenPoint = async (element, fx = 0.5, fy = 0.5) => {
    if (!pointer.ready) await calibrate();
    const r = element.getBoundingClientRect();
    return [Math.round(pointer.x + r.left + r.width * fx), Math.round(pointer.y + r.top + r.height * fy)];
  };
  // The click waits until the page has heard the pointer over the element: a window that stands
  // over the point would take it, such as a thumbnail's tooltip that a busy machine shows late,
  // over the menu opened meanwhile, and keeps until the pointer moves.
  // When the page hears the pointer over something else, the window has moved since the pointer
  // was placed (a busy machine maps and places it late): the place is measured again, twice at
  // most, and the click goes where the element is then, even if something stands over it.
  const clickOn = async (element, button = 1) => {
    for (let attempt = 0; attempt < 3; ++attempt) {
      const [x, y] = await screenPoint(element);
      const heard = await movePointer(x, y);
      if (!heard || (heard.target instanceof Node && element.contains(heard.target))) break;
      pointer.ready = false;
    }
    await driver(`xdotool click ${button}`);
  };
  // Wheel notches over an element (button 4 up, 5 down), with a modifier key held if given.
  const wheelOver = async (element, button, notches, { modifier, fx, fy, delay = 40 } = {}) => {
    const [x, y] = await screenPoint(element, fx, fy);
    const press = modifier ? `keydown ${modifier} ` : '';
    const release = modifier ? ` keyup ${modifier}` : '';
    await driver(`xdotool mousemove ${x} ${y} sleep 0.05 ${press}click --repeat ${notches} --delay ${delay} ${button}${release}`);
  };

  // Turns the wheel over an element in rounds of notches until `done()` holds; whether it did.
  const wheelUntil = async (element, button, done, rounds = 20) => {
    for (let round = 0; round < rounds && !done(); round += 1) {
      await wheelOver(element, button, 20, { delay: 20 });
      await waitFor(done, 300);
    }
    return Boolean(done());
  };

  // The intervals between animation frames while `work()` runs.
  const frameTimes = async (work) => {
    const intervals = [];
    let running = true;
    let last = 0;
    const frame = (now) => {
      if (last) intervals.push(now - last);
      last = now;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    try {
      await work();
    } finally {
      running = false;
    }
    return intervals;
  };
  // A frame longer than 1.5 refresh intervals counts the frames it missed as dropped.
  const frameFigures = (prefix, intervals, refresh) => {
    const dropped = intervals.reduce((sum, t) => sum + (t > refresh * 1.5 ? Math.round(t / refresh) - 1 : 0), 0);
    const total = intervals.reduce((sum, t) => sum + t, 0);
    return {
      [`${prefix}Frames`]: intervals.length,
      [`${prefix}Dropped`]: dropped,
      [`${prefix}DroppedPercent`]: (100 * dropped) / Math.max(1, intervals.length + dropped),
      [`${prefix}MeanFrameMs`]: total / Math.max(1, intervals.length),
      [`${prefix}LongestFrameMs`]: Math.max(0, ...intervals),
    };
  };
  // Scrolls `element` down by `step` pixels in each of `frames` animation frames.
  const scrollEachFrame = (element, step, frames) =>
    new Promise((resolve) => {
      let left = frames;
      const frame = () => {
        element.scrollTop += step;
        left -= 1;
        if (left > 0) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
  // A scrolling column of `count` blank boxes laid over `over`, each as large as a page slot.
  const plainColumn = (over, width, height, count) => {
    const box = over.getBoundingClientRect();
    const column = document.createElement('div');
    Object.assign(column.style, {
      position: 'fixed', left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`,
      height: `${box.height}px`, overflow: 'auto', background: getComputedStyle(over).backgroundColor, zIndex: 1000,
    });
    for (let i = 0; i < count; i += 1) {
      const page = document.createElement('div');
      Object.assign(page.style, { width: `${width}px`, height: `${height}px`, margin: '16px auto', background: 'white' });
      column.append(page);
    }
    document.body.append(column);
    return column;
  };

  // Types `text` into the field that `field()` finds, once it has the focus, and waits until
  // the field holds it.
  const typeInto = async (field, text, what) => {
    need(`${what} has the focus`, await waitFor(() => field() !== null && document.activeElement === field()));
    await type(text);
    need(`${what} holds what was typed`, await waitFor(() => field()?.value === text), field()?.value);
  };
  // Whether a finished PDF file came into `folder` within `ms`; the driver's request is made
  // anew each time the wait for its answer runs out.
  const printedInto = async (folder, ms) => {
    const end = Date.now() + ms * slowness;
    while (Date.now() < end) {
      if (await shell.invoke('e2e_request', { id: `p${++requests}`, what: `printed ${folder}` })) return true;
    }
    return false;
  };
  const nativeDialog = () => shell.invoke('e2e_dialog', {});
  const nativeDialogShown = () => waitFor(async () => (await nativeDialog())?.shown === true);
  // Answers the native dialog with a click on its button, then gives the keyboard back to the
  // window, as a window manager would. A click may only close a popup of the dialog (the
  // completions of a typed path), so it is repeated while the dialog stays.
  const clickDialogButton = async (label) => {
    for (let attempt = 0; attempt < 3 && (await nativeDialog()) !== null; attempt += 1) {
      const point = (await nativeDialog())?.at?.[label];
      need(`the dialog has the button ${label}`, point !== undefined, await nativeDialog());
      await driver(`xdotool mousemove ${point[0]} ${point[1]} sleep 0.05 click 1`);
      await waitFor(async () => (await nativeDialog()) === null, 2000);
    }
    need(`${label} closes the dialog`, (await nativeDialog()) === null);
    await driver('focus');
  };
  // Opens a file as a user does: Ctrl+O, Ctrl+L for the chooser's location field, the path
  // typed into it, a click on Открыть.
  const openWithChooser = async (path, startFolder) => {
    await keys('ctrl+o');
    need('Ctrl+O opens the file chooser', await nativeDialogShown());
    if (startFolder !== undefined) same('the chooser starts in the active document\'s folder', (await nativeDialog())?.folder, startFolder);
    await keys('ctrl+l');
    need('Ctrl+L shows its location field', await waitFor(async () => (await nativeDialog())?.location !== undefined));
    await type(path);
    const typed = await waitFor(async () => (await nativeDialog())?.location === path);
    need('the path is typed into it', typed, (await nativeDialog())?.location);
    await clickDialogButton('Открыть');
  };

  // Waits for the document's first pages to be shown as pictures of the back end, looking once a
  // frame: the frame that draws the first picture is the one that finds it.
  const documentShown = async (what) => {
    const pictured = () => ui.pictures().length > 0 && pictureParts(ui.pictures()[0]) !== null;
    const end = Date.now() + 15000 * slowness;
    const shown = await new Promise((resolve) => {
      const frame = () => {
        if (pictured()) resolve(true);
        else if (Date.now() > end) resolve(false);
        else requestAnimationFrame(frame);
      };
      frame();
    });
    need(`${what}: its pages are shown as the back end's pictures`, shown, ui.pictures()[0]?.src);
  };
  // Every page in view has its picture (no placeholders left in view).
  const viewPictured = () => pagesInView().every((page) => ui.picture(page) !== null);
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  // A screenshot of the window once the pages in view show their pictures, which the driver
  // checks for the pages' colour.
  const shotOfPages = async (name) => {
    check(`the pages in view have their pictures for the screenshot ${name}`, await waitFor(viewPictured), pagesInView());
    await nextFrame();
    await shot(name);
  };

  // Word editing in place. The page's words are the word layer's boxes, found by the tooltip
  // that starts with their text; a word's line is every box beside it.
  const wordBoxes = (page) => all(`.page-area .page-slot[data-page="${page}"] .word-layer .word`);
  // A word box's tooltip is its text, followed by " — " and its font's name when the file names one.
  const titled = (box, text) => box.title === text || box.title.startsWith(`${text} — `);
  const wordOf = (page, text) => wordBoxes(page).find((w) => titled(w, text)) ?? null;
  const lineOf = (word) => {
    const r = word.getBoundingClientRect();
    const middle = (r.top + r.bottom) / 2;
    return wordBoxes(Number(word.closest('.page-slot').dataset.page)).filter((w) => {
      const b = w.getBoundingClientRect();
      return b.top < middle && b.bottom > middle;
    });
  };
  // The screen box around a line's words, with a margin of a third of their height.
  const screenLineBox = async (words) => {
    await settled(() => words.map((w) => w.getBoundingClientRect().toJSON()));
    if (!pointer.ready) await calibrate();
    const boxes = words.map((w) => w.getBoundingClientRect());
    const [left, top] = [Math.min(...boxes.map((b) => b.left)), Math.min(...boxes.map((b) => b.top))];
    const [right, bottom] = [Math.max(...boxes.map((b) => b.right)), Math.max(...boxes.map((b) => b.bottom))];
    const margin = (bottom - top) / 3;
    return [left - margin, top - margin, right + margin, bottom + margin].map((v, i) =>
      Math.round(v + (i % 2 === 0 ? pointer.x : pointer.y)));
  };
  // The picture's version in its address ("v="), which changes with the page's content.
  const revisionOf = (img) => (img ? new URL(img.src).searchParams.get('v') : null);
  const editor = () => one('.word-editor .word-input');
  // A screenshot of the line of the page's word `text`, its screen box given to the driver
  // under the screenshot's name, once the page's picture is shown and no word is hovered.
  const shotOfLine = async (name, page, text) => {
    need(`${text} has its box for the screenshot ${name}`, await waitFor(() => wordOf(page, text) !== null && ui.picture(page) !== null));
    figures({ [name]: await screenLineBox(lineOf(wordOf(page, text))) });
    await pointerAway();
    await shot(name);
  };
  // A screenshot of the page's word `text` alone, its screen box given to the driver under the
  // screenshot's name. The box holds every word of that text: a word printed over a scan lies
  // over the layer's word, whose box may be narrower.
  const shotOfWord = async (name, text) => {
    need(`${text} has its box for the screenshot ${name}`, await waitFor(() => wordOf(0, text) !== null && ui.picture(0) !== null));
    figures({ [name]: await screenLineBox(wordBoxes(0).filter((w) => titled(w, text))) });
    await pointerAway();
    await shot(name);
  };
  // The tooltip the toolkit shows over the window: {text, x, y, width, height} on the screen, or null.
  const tooltip = () => shell.invoke('e2e_tooltip', {});
  // Puts the pointer over an element; whether the window shows the tooltip `text` then.
  const hoverUntilTip = async (element, text) => {
    const [x, y] = await screenPoint(element);
    await movePointer(x, y);
    return waitFor(async () => (await tooltip())?.text === text);
  };
  // The value of a fact row of the inspector.
  const inspectorFact = (key) =>
    all('.inspector .prop').find((row) => row.querySelector('.k')?.textContent === key)?.querySelector('.v')?.textContent;
  // The pointer off the pages, so that no word box is hovered in a screenshot: the page has
  // heard it leave, and drawn a frame since.
  const pointerAway = async () => {
    if (!pointer.ready) await calibrate();
    await movePointer(Math.round(pointer.x + 4), Math.round(pointer.y + 4));
    await nextFrame();
  };
  // The time (performance.now()) of the first animation frame in which the page's slot shows a
  // loaded picture of another version than `revision`.
  const newPictureFrame = (page, revision, ms = 20000) =>
    new Promise((resolve) => {
      const end = performance.now() + ms * slowness;
      const frame = (now) => {
        const img = ui.picture(page);
        if (img && revisionOf(img) !== revision) resolve(now);
        else if (now > end) resolve(null);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
  // The time of the first animation frame in which the page shows the edited line anew, from a
  // band of its new picture or from the whole new picture, with the word editor gone.
  const newLineFrame = (page, revision, ms = 20000) =>
    new Promise((resolve) => {
      const end = performance.now() + ms * slowness;
      const frame = (now) => {
        const img = ui.picture(page);
        const fresh = (img && revisionOf(img) !== revision) || ui.band(page) !== null;
        if (fresh && editor() === null) resolve(now);
        else if (now > end) resolve(null);
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
  // The time of the next Enter pressed in the window.
  const nextEnter = () =>
    new Promise((resolve) => {
      const seen = (event) => {
        if (event.key !== 'Enter') return;
        window.removeEventListener('keydown', seen, true);
        resolve(performance.now());
      };
      window.addEventListener('keydown', seen, true);
    });
  // Clicks the word `from` of a page, types `to` over it and presses Return; the checks of the
  // way there, and the milliseconds from the Enter to the edited line shown anew (`line`) and to
  // the page's whole new picture (`picture`) on the screen. The frames are watched from before
  // the key is sent: the driver answers the key request only once xdotool has ended, often after
  // the new picture is already on the screen.
  const editWord = async (page, from, to) => {
    need(`the word ${from} has its box`, await waitFor(() => wordOf(page, from) !== null),
      wordBoxes(page).map((w) => w.title));
    const revision = revisionOf(ui.picture(page));
    await clickOn(wordOf(page, from));
    need(`a click on ${from} opens the editor`, await waitFor(() => editor() !== null && document.activeElement === editor()));
    const field = editor();
    same(`the editor holds ${from}, all of it selected`, [field.value, field.selectionStart, field.selectionEnd],
      [from, 0, from.length]);
    await type(to);
    need(`the editor holds the typed ${to}`, await waitFor(() => editor()?.value === to), editor()?.value);
    const enter = nextEnter();
    const line = newLineFrame(page, revision);
    const picture = newPictureFrame(page, revision);
    await keys('Return');
    const pressed = await enter;
    const lineShown = await line;
    const shown = await picture;
    need(`the page's picture takes a new revision after ${to}`, shown !== null, ui.picture(page)?.src);
    need(`the edited line is shown anew after ${to}`, lineShown !== null);
    check('the band of the line leaves with the new picture', await waitFor(() => ui.band(page) === null));
    check('the editor closes', await waitFor(() => editor() === null));
    check('the status tells the change', await waitFor(() => [...noticesSeen].some((n) => n.startsWith(`«${from}» → «${to}»`))),
      [...noticesSeen]);
    return { line: lineShown - pressed, picture: shown - pressed };
  };
  // The first page at 200 %, drawn again at that width, with its word `text` in the middle of the view.
  const showWordAt200 = async (text) => {
    await keys('ctrl+1');
    for (let step = 0; step < 4 && ui.zoomLabel() !== '200 %'; step += 1) await keys('ctrl+equal');
    need('the page is shown at 200 %', await waitFor(() => ui.zoomLabel() === '200 %'), ui.zoomLabel());
    need(`the word ${text} has its box`, await waitFor(() => wordOf(0, text) !== null), wordBoxes(0).map((w) => w.title));
    wordOf(0, text).scrollIntoView({ block: 'center', inline: 'center' });
    const drawnWide = () => (pictureParts(ui.picture(0))?.width ?? 0) >= slotWidth(0) - 1;
    need('the page is drawn again at its new width', await waitFor(drawnWide), ui.picture(0)?.src);
  };
  // The milliseconds of a page's page_render and the fetch of its picture at the width shown,
  // nothing else running.
  const renderAndFetch = async (page, round) => {
    const img = ui.picture(page);
    const started = performance.now();
    await shell.invoke('page_render', { page });
    const loaded = await new Promise((resolve) => {
      const picture = new Image();
      picture.onload = () => resolve(true);
      picture.onerror = () => resolve(false);
      picture.src = `${img.src}&fetch=${round}`;
    });
    need('the picture is fetched alone', loaded);
    return performance.now() - started;
  };
  // The milliseconds of a page's page_render, the fetch of its picture at the width shown and
  // the first animation frame with that picture laid over the page's slot at the slot's size,
  // nothing else running: what a new picture takes to appear on the screen at the least.
  const renderFetchAndShow = async (page, round) => {
    const img = ui.picture(page);
    const box = img.getBoundingClientRect();
    const started = performance.now();
    await shell.invoke('page_render', { page });
    const over = document.createElement('img');
    over.style.cssText = `position:fixed;left:${box.left}px;top:${box.top}px;width:${box.width}px;` +
      `height:${box.height}px;z-index:5;pointer-events:none`;
    const loaded = new Promise((resolve) => {
      over.onload = () => resolve(true);
      over.onerror = () => resolve(false);
    });
    over.src = `${img.src}&shown=${round}`;
    document.body.appendChild(over);
    need('the picture is shown alone', await loaded);
    const shown = await new Promise((resolve) => requestAnimationFrame(resolve));
    over.remove();
    await nextFrame();
    return shown - started;
  };

  // The zoom keys and Ctrl + wheel, each read from the toolbar's label and the slots' widths.
  const zoomChecks = async (data) => {
    const area = ui.area();
    const fitWidth = () => area.clientWidth - 2 * parseFloat(getComputedStyle(area).paddingLeft);
    const actual = Math.round((data.pageWidthPt * 96) / 72);
    same('the document opens fitted to the width', ui.zoomLabel(), 'По ширине');
    check('fitted, a page is as wide as the area inside its margins', Math.abs(slotWidth(0) - fitWidth()) <= 1,
      `${slotWidth(0)} in ${fitWidth()}`);

    const zoomKey = async (key, label, width, what) => {
      await keys(key);
      const changed = await waitFor(() => ui.zoomLabel() === label && Math.abs(slotWidth(0) - width) <= 1);
      check(what, changed, `${ui.zoomLabel()}, page ${slotWidth(0)} px instead of ${label}, ${width} px`);
    };
    await zoomKey('ctrl+1', '100 %', actual, 'Ctrl+1 shows the real size');
    await zoomKey('ctrl+equal', '125 %', Math.round(actual * 1.25), 'Ctrl+= zooms in to the next step');
    const page = pagesInView()[0];
    const rerendered = await waitFor(() => {
      const parts = pictureParts(ui.picture(page));
      return parts !== null && parts.width >= Math.round(actual * 1.25);
    });
    check('a zoomed page is drawn again at its new width', rerendered, ui.picture(page)?.src);
    await zoomKey('ctrl+0', 'По ширине', fitWidth(), 'Ctrl+0 fits the page to the width again');

    // Ctrl + wheel up over the middle of the view, which stays on the same page.
    const box = area.getBoundingClientRect();
    const middle = [box.left + box.width / 2, box.top + box.height / 2];
    const under = slotAt(...middle)?.dataset.page;
    const before = slotWidth(0);
    await wheelOver(area, 4, 3, { modifier: 'ctrl' });
    const grew = await waitFor(() => /^\d+ %$/.test(ui.zoomLabel()) && slotWidth(0) > before + 10);
    check('Ctrl + wheel zooms in by a percent', grew, `${ui.zoomLabel()}, ${before} → ${slotWidth(0)} px`);
    await settled(() => [slotWidth(0), area.scrollTop]);
    same('the page under the pointer stays under it', slotAt(...middle)?.dataset.page, under);
    const [wheeled, wider] = [ui.zoomLabel(), slotWidth(0)];
    await wheelOver(area, 5, 3, { modifier: 'ctrl' });
    check('Ctrl + wheel down zooms out again',
      await waitFor(() => ui.zoomLabel() !== wheeled && slotWidth(0) < wider - 10),
      `${wheeled} → ${ui.zoomLabel()}`);
    await keys('ctrl+0');
    await waitFor(() => ui.zoomLabel() === 'По ширине');
  };

  // Reading where the pages stand around an undo: a page's slot box in the window, and the
  // boxes it had in the frames while something ran.
  const slotPlace = (page) => {
    const r = ui.slot(page).getBoundingClientRect();
    return { top: r.top, left: r.left, width: r.width, height: r.height };
  };
  // The page the view counts as current: the one across the line a third down the view, else
  // the one most of which is in view.
  const pageAtProbe = () => {
    const box = ui.area().getBoundingClientRect();
    const probe = box.top + ui.area().clientHeight / 3;
    const spans = ui.slots().map((slot) => [Number(slot.dataset.page), slot.getBoundingClientRect()]);
    const across = spans.find(([, r]) => r.top <= probe && r.bottom > probe);
    if (across) return across[0];
    const shown = ([, r]) => Math.min(box.bottom, r.bottom) - Math.max(box.top, r.top);
    return spans.reduce((best, span) => (shown(span) > shown(best) ? span : best))[0];
  };
  const stoodStill = (page) => settled(() => [slotPlace(page), ui.area().scrollTop], 600);
  // The boxes of a page's slot, one for each frame in which it changed, from before `work` until
  // the view has stood still after it.
  const placesWhile = async (page, work) => {
    const seen = [slotPlace(page)];
    let running = true;
    const frame = () => {
      const now = slotPlace(page);
      if (JSON.stringify(now) !== JSON.stringify(seen.at(-1))) seen.push(now);
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    try {
      await work();
      await stoodStill(page);
    } finally {
      running = false;
    }
    return seen;
  };
  const staysWhile = async (what, page, work) => {
    const seen = await placesWhile(page, work);
    same(`${what}: page ${page + 1} stays where it was in every frame`, seen.slice(1), []);
  };
  const noticeSaid = (text) => waitFor(() => [...noticesSeen].some((n) => n.includes(text)));
  // Ctrl+Z of an edit of a page's content: the page's new picture.
  const undoOnPage = async (page) => {
    const revision = revisionOf(ui.picture(page));
    await keys('ctrl+z');
    need(`Ctrl+Z gives page ${page + 1} a new picture`, (await newPictureFrame(page, revision)) !== null);
  };
  // Ctrl+Z of a page operation: its status.
  const undoPageOperation = async () => {
    noticesSeen.clear();
    await keys('ctrl+z');
    need('Ctrl+Z takes the page operation back', await noticeSaid('операция над страницами отменена'),
      [...noticesSeen]);
  };
  const turnCurrentPage = async () => {
    noticesSeen.clear();
    await keys('ctrl+r');
    need('Ctrl+R turns the page', await noticeSaid('повёрнута'), [...noticesSeen]);
  };

  // At the top of the document, a thumbnail dragged to the top and a page deleted from its
  // thumbnail's menu, each taken back: the first page stays.
  const undoPagesAtTop = async (pages) => {
    need('a thumbnail for every page', await waitFor(() => ui.thumbs().length === pages), ui.thumbs().length);
    await stoodStill(0);
    const [fromX, fromY] = await screenPoint(ui.thumbs()[1]);
    const [toX, toY] = await screenPoint(ui.thumbs()[0], 0.5, 0.15);
    await driver(`drag ${fromX} ${fromY} ${toX} ${toY}`);
    need('the thumbnail dragged to the top reorders the pages', await noticeSaid('порядок страниц изменён'));
    await stoodStill(0);
    await staysWhile('Ctrl+Z of the reordering at the top', 0, undoPageOperation);
    await clickOn(ui.thumbs()[2], 3);
    const item = () => all('.popover [role="menuitem"]').find((b) => b.textContent.includes('Удалить страницу'));
    need('the thumbnail menu offers Удалить страницу', await waitFor(() => item() !== undefined));
    await clickOn(item());
    // The column of the new layout, and the view brought to the current page, before the undo.
    need('the page is deleted', await waitFor(() => ui.thumbs().length === pages - 1 && ui.slots().length === pages - 1),
      ui.thumbs().length);
    await stoodStill(0);
    await staysWhile('Ctrl+Z of the deletion at the top', 0, async () => {
      await undoPageOperation();
      need('the deleted page is back', await waitFor(() => ui.thumbs().length === pages && ui.slots().length === pages),
        ui.thumbs().length);
    });
  };

  // Deep in a page, the page turned and taken back: the page's slot returns to where it stood
  // before the turn in the frame that lays it out as before, and stays there.
  const undoTurnDeep = async (page) => {
    const unturned = slotPlace(page);
    await turnCurrentPage();
    await stoodStill(page);
    const back = await placesWhile(page, async () => {
      await undoPageOperation();
      need('Ctrl+Z of the turn lays the page out as before',
        await waitFor(() => slotPlace(page).height === unturned.height), slotPlace(page));
    });
    const returned = back.findIndex((p) => p.height === unturned.height);
    const last = back.at(-1);
    // Within the rounding of the two scales that keeping the view's centre goes through.
    const near = Math.abs(last.top - unturned.top) <= 4;
    check('Ctrl+Z of the turn puts the page back where it stood before the turn', near,
      near ? undefined : `${show(last)} instead of ${show(unturned)}`);
    same('the page stays there from the first frame of its old layout on',
      back.slice(returned).filter((p) => p.top !== last.top), []);
  };

  // Deep in a page, edits of its content taken back: a word edit by Ctrl+Z and by the toolbar's
  // Отменить, and an area blacked out and taken back in redaction mode, which goes on.
  const undoEditsDeep = async (page, word, text) => {
    await editWord(page, word, text);
    await staysWhile('Ctrl+Z of a word edit', page, () => undoOnPage(page));
    await editWord(page, word, text);
    await staysWhile('the toolbar\'s Отменить of a word edit', page, async () => {
      const revision = revisionOf(ui.picture(page));
      await clickOn(one('button[aria-label="Отменить"]'));
      need('Отменить gives the page a new picture', (await newPictureFrame(page, revision)) !== null);
    });

    check('the menu has the redaction item', await shell.invoke('e2e_activate_menu', { caption: 'Затереть область…' }));
    need('redaction mode begins', await waitFor(() => one('.page-area.redacting') !== null));
    const hint = one('.redact-banner > span');
    const hintBox = hint?.getBoundingClientRect();
    check('the redaction hint reads whole over the page', hint && hint.scrollHeight <= hint.clientHeight && hintBox.height >= 20,
      hint && [hint.scrollHeight, hint.clientHeight, hintBox.height]);
    await shot('redaction-hint');
    const box = wordOf(page, word);
    const [x1, y1] = await screenPoint(box, -0.2, -0.5);
    const [x2, y2] = await screenPoint(box, 1.2, 1.5);
    const clean = revisionOf(ui.picture(page));
    await driver(`drag ${x1} ${y1} ${x2} ${y2}`);
    need('the drawn area is blacked out', (await newPictureFrame(page, clean)) !== null);
    await stoodStill(page);
    await staysWhile('Ctrl+Z of a redaction in redaction mode', page, () => undoOnPage(page));
    check('redaction mode goes on', one('.page-area.redacting .redact-banner') !== null);
    await keys('Escape');
    need('Escape ends redaction mode', await waitFor(() => one('.page-area.redacting') === null));
  };

  const scenarios = {
    // The interface draws itself with its title and its style sheet.
    'real-ui': async (data) => {
      const root = document.getElementById('root');
      check('the interface draws itself', await waitFor(() => root && root.textContent.trim(), 20000));
      same('the entry page has its title', document.title, 'Велкора — ИИ редактор PDF');
      same('the style sheet applies', getComputedStyle(document.body).margin, '0px');
      const families = getComputedStyle(document.documentElement)
        .fontFamily.split(',')
        .map((family) => family.trim().replace(/^["']|["']$/g, ''));
      same("the interface's font list holds only the machine's families", families, data.interfaceFont);
      await waitFor(() => one('.toolbar') !== null);
      await shot('real-ui');
    },

    // The file given at launch: its pictures, scrolling with the wheel, the zoom keys and wheel,
    // going to a page.
    // Ctrl+P: the system's print dialog over the window; Escape closes it and nothing prints.
    print: async () => {
      await documentShown('the file given at launch');
      await keys('ctrl+p');
      need('Ctrl+P opens the print dialog', await nativeDialogShown());
      await shot('print-dialog');
      await keys('Escape');
      check('Escape closes it', await waitFor(async () => (await nativeDialog()) === null));
      await driver('focus');
    },
    // Ctrl+P and the dialog's Print button: the twenty pages go to a PDF file on a thread of
    // their own, and the window keeps drawing meanwhile. The bound is a share of the job's own
    // time, not a fixed one: a loaded machine slows the printing and the frames alike, while a
    // window that waited for the printing would miss its frames for the whole job.
    'print-job': async (data) => {
      await documentShown('the file given at launch');
      await keys('ctrl+p');
      need('Ctrl+P opens the print dialog', await nativeDialogShown());
      // The list of printers has the keyboard; without a print server it holds the file printer only.
      await keys('Down');
      await shot('print-job-dialog');
      await shell.invoke('ui_note', { text: 'e2e: кадры печати с этого места' });
      const started = performance.now();
      let printed = false;
      const intervals = await frameTimes(async () => {
        await clickDialogButton(data.printButton);
        printed = await printedInto(data.folder, 120000);
      });
      const took = performance.now() - started;
      // The frame that ends a stall sends its note: it comes before the closing note.
      await frameTimes(() => sleep(300));
      await shell.invoke('ui_note', { text: 'e2e: кадры печати до этого места' });
      need('the pages are printed to a file', printed);
      const longest = Math.max(0, ...intervals);
      check('the window drew frames all the while the pages printed', intervals.length >= 10 && longest < took / 2,
        { frames: intervals.length, longestMs: longest, jobMs: took });
      const figures = { printJobMs: took, printJobFrames: intervals.length, printJobLongestFrameMs: longest };
      console.log(`e2e: figures ${JSON.stringify(figures)}`);
    },
    // Pages turned in the window (the driver gives the pages and keys) and saved, then Ctrl+P and
    // the dialog's Print button: the pages go to a PDF file, which the driver reads against the
    // saved document's own pages.
    'print-turned': async (data) => {
      await documentShown('the file given at launch');
      need('a thumbnail for every page', await waitFor(() => ui.thumbs().length === data.pages), ui.thumbs().length);
      for (const [page, key] of data.turns) {
        ui.thumbs()[page].scrollIntoView({ block: 'center' });
        await settled(() => ui.thumbList().scrollTop);
        await clickOn(ui.thumbs()[page]);
        need(`a click on thumbnail ${page + 1} makes its page current`, await waitFor(() => ui.pageNumber() === page + 1),
          ui.pageNumber());
        noticesSeen.clear();
        await keys(key);
        need(`${key} turns page ${page + 1}`, await noticeSaid(`страница ${page + 1} повёрнута`), [...noticesSeen]);
      }
      await keys('ctrl+s');
      need('Ctrl+S saves the turned pages', await noticeSaid(`Сохранено: ${data.fileName}`), [...noticesSeen]);
      await keys('ctrl+p');
      need('Ctrl+P opens the print dialog', await nativeDialogShown());
      await keys('Down');
      await clickDialogButton(data.printButton);
      need('the pages are printed to a file', await printedInto(data.folder, 120000));
    },
    // Ctrl+P: the dialog names the document inside it, where a window without a title bar shows
    // no title, and its file printer offers the document's name as the PDF file; printing to it
    // writes that file (the driver reads it).
    'print-name': async (data) => {
      await documentShown('the file given at launch');
      await keys('ctrl+p');
      need('Ctrl+P opens the print dialog', await nativeDialogShown());
      const heading = `Документ «${data.fileName}», страниц: ${data.pages}`;
      check('the dialog names the document inside it', (await nativeDialog())?.labels?.includes(heading),
        (await nativeDialog())?.labels);
      // The list of printers has the keyboard; without a print server it holds the file printer only.
      await keys('Down');
      // The file printer shows the file it writes as a button: the folder and the file's name.
      check('the file printer offers the document\'s name as the file',
        await waitFor(async () => (await nativeDialog())?.labels?.some((l) => l.endsWith(`/${data.printedName}`)), 5000),
        (await nativeDialog())?.labels);
      await shot('print-name');
      await clickDialogButton(data.printButton);
      need('the pages are printed to a file', await printedInto(data.folder, 120000));
    },
    // A comparison on the screen and a document opened beside it: Ctrl+P prints that document,
    // and the dialog's title names it.
    'print-title': async (data) => {
      need('the comparison is shown', await waitFor(() => one('.compare') !== null, 20000));
      await waitFor(() => one('.cmp-overlay') === null, 30000);
      await driver('focus');
      await openWithChooser(data.other);
      need('the document opens beside the comparison', await waitFor(() => ui.tabs().length === 2), ui.tabs().length);
      check('the comparison stays in front', one('.compare') !== null);
      await keys('ctrl+p');
      need('Ctrl+P opens the print dialog', await nativeDialogShown());
      same('the dialog\'s title names the document it prints', (await nativeDialog())?.title, `Печать — «${data.otherName}»`);
      await shot('print-title');
      await keys('Escape');
      check('Escape closes it', await waitFor(async () => (await nativeDialog()) === null));
      await driver('focus');
    },
    view: async (data) => {
      await documentShown('the file given at launch');
      same('the toolbar counts its pages', one('.page-field span')?.textContent, `из ${data.pages}`);
      check('the first page is shown as its picture', await waitFor(() => ui.picture(0) !== null));
      await shotOfPages('view-first');

      const area = ui.area();
      const top = area.scrollTop;
      await wheelOver(area, 5, 12);
      check('the wheel scrolls the pages', await waitFor(() => area.scrollTop > top + 300), area.scrollTop);
      await settled(() => area.scrollTop);
      check('pages scrolled into view get their pictures', await waitFor(viewPictured), pagesInView());
      check('the page field follows the scrolling', await waitFor(() => ui.pageNumber() > 1), ui.pageNumber());

      await zoomChecks(data);

      const target = data.goTo;
      // Every new view puts the current page number back into the field, so typing waits until
      // the scrolling and its page changes are over, and is tried again if a late view came.
      await settled(() => area.scrollTop);
      await settled(() => ui.pageNumber());
      let typed = false;
      for (let attempt = 0; attempt < 3 && !typed; attempt += 1) {
        await keys('ctrl+alt+g');
        check('Ctrl+Alt+G puts the focus into the page field',
          await waitFor(() => document.activeElement === ui.pageField()));
        await type(String(target));
        typed = await waitFor(() => ui.pageField()?.value === String(target), 2000);
      }
      need('the page field holds the typed number', typed, ui.pageField()?.value);
      await keys('Return');
      const arrived = await waitFor(async () => {
        const slot = ui.slot(target - 1)?.getBoundingClientRect();
        const box = area.getBoundingClientRect();
        return slot && Math.abs(slot.top - box.top - 16) <= 2;
      });
      check(`going to page ${target} brings its top into view`, arrived,
        ui.slot(target - 1)?.getBoundingClientRect().top - area.getBoundingClientRect().top);
      check('the page field shows the page gone to', await waitFor(() => ui.pageNumber() === target), ui.pageNumber());
      check(`page ${target} is shown as its picture`, await waitFor(() => ui.picture(target - 1) !== null));
      await shotOfPages('view-page');
    },

    // A protected file: the password dialog, a wrong password, then the right one.
    password: async (data) => {
      const title = 'Документ защищён паролем';
      check('the password dialog opens', await waitFor(() => ui.dialog(title) !== null));
      check('the document is not shown meanwhile', ui.pictures().length === 0);
      const field = () => one(`.modal[aria-label="${title}"] input[type="password"]`);
      await typeInto(field, data.wrongPassword, 'the password field');
      await keys('Return');
      check('a wrong password is refused in the dialog',
        await waitFor(() => ui.dialog(title)?.textContent.includes('Неверный пароль')),
        ui.dialog(title)?.textContent);
      check('the field is emptied for another try', await waitFor(() => field()?.value === ''));
      await typeInto(field, data.password, 'the emptied field');
      await keys('Return');
      check('the right password closes the dialog', await waitFor(() => ui.dialog(title) === null));
      await documentShown('the protected file');
      await shotOfPages('password-opened');
    },

    // Closing a tab with unsaved changes asks first; Escape keeps it, Закрыть closes it.
    'close-modified': async (data) => {
      await documentShown('the file without the pdf extension');
      check('it counts as changed: saving is offered', ui.saveButton() && !ui.saveButton().disabled);
      await keys('ctrl+w');
      need('closing asks first', await nativeDialogShown());
      const question = await nativeDialog();
      same('the question names the file', question?.text,
        `В «${data.fileName}» есть несохранённые правки. Закрыть без сохранения?`);
      same('its buttons', question?.buttons, ['Отмена', 'Закрыть']);
      await shot('close-modified-question');
      await keys('Escape');
      need('Escape answers the question', await waitFor(async () => (await nativeDialog()) === null));
      await driver('focus');
      await keys('ctrl+w');
      need('closing again asks again', await nativeDialogShown());
      check('the document stayed open after Отмена', ui.pictures().length > 0 && ui.emptyState() === null);
      await clickDialogButton('Закрыть');
      check('Закрыть closes the document', await waitFor(() => ui.emptyState() !== null && ui.pictures().length === 0));
    },

    // The thumbnails of a long document load for the pages near the sidebar's visible part only.
    thumbnails: async (data) => {
      await documentShown('the long document');
      const list = ui.thumbList();
      // The list draws its first screenful with the first picture and the rest right after it.
      check('the sidebar has a thumbnail for every page',
        await waitFor(() => ui.thumbs().length === data.pages), `${ui.thumbs().length} of ${data.pages}`);
      const near = () => {
        const box = list.getBoundingClientRect();
        return ui.thumbs().filter((t) => {
          const r = t.getBoundingClientRect();
          return r.bottom > box.top - 200 && r.top < box.bottom + 200;
        });
      };
      const pictured = (thumb) => {
        const img = thumb.querySelector('img.pic');
        return img !== null && img.complete && img.naturalWidth > 0;
      };
      check('the thumbnails near the visible part load', await waitFor(() => near().every(pictured)),
        `${ui.loadedThumbs().length} loaded`);
      const before = ui.loadedThumbs().length;
      const last = ui.thumbs()[data.pages - 1];
      check('the others wait: fewer loaded than pages', before < data.pages / 2, before);
      check('the last page has no thumbnail yet', !pictured(last));
      await shot('thumbnails-top');

      const scrolled = await wheelUntil(list, 5, () => list.scrollTop + list.clientHeight >= list.scrollHeight - 2);
      check('the wheel scrolls the sidebar to its end', scrolled, list.scrollTop);
      check('the thumbnails scrolled into view load', await waitFor(() => near().every(pictured)));
      const after = ui.loadedThumbs().length;
      check('more thumbnails loaded after scrolling', after > before, `${before} → ${after}`);
      check('the last page has its thumbnail now', pictured(last));
      figures({ thumbnailsBefore: before, thumbnailsAfter: after, pages: data.pages });
    },

    // The web view's page process ends in the middle of the work: the interface loads anew and
    // brings the document back from the back end, its change kept, with a notice. The probe runs
    // again in the new page: what the first page left in the local storage tells the two apart.
    'web-crash': async () => {
      const stage = 'e2e-web-crash';
      const aspect = () => {
        const box = ui.slot(0)?.getBoundingClientRect();
        return box && box.height > 0 ? box.width / box.height : 0;
      };
      if (localStorage.getItem(stage) === null) {
        await documentShown('the file given at launch');
        need('a file just opened offers no saving', ui.saveButton()?.disabled === true);
        const upright = aspect();
        await keys('ctrl+r');
        need('Ctrl+R turns the page: saving is offered', await waitFor(() => ui.saveButton()?.disabled === false));
        need('the turned page lies on its side', await waitFor(() => upright < 1 && aspect() > 1),
          `${upright} → ${aspect()}`);
        localStorage.setItem(stage, 'ended');
        await driver('kill-web');
        await sleep(30000 * slowness);
        need('the web process was ended', false);
      }
      localStorage.removeItem(stage);
      await documentShown('the page loaded anew');
      check('the notice says the window was restarted',
        await waitFor(() => [...noticesSeen].some((n) => n.startsWith('Окно интерфейса перезапущено после сбоя; несохранённые правки на месте'))),
        [...noticesSeen]);
      check('the change is still there: saving is offered', await waitFor(() => ui.saveButton()?.disabled === false));
      check('the page still lies on its side', await waitFor(() => aspect() > 1), aspect());
      await shotOfPages('web-crash-restored');
    },

    // Two documents: the tab strip, switching by click and Ctrl+Tab, closing by a middle click.
    tabs: async (data) => {
      await documentShown('the first document');
      check('one document has no tab strip', ui.tabs().length === 0);
      const firstDoc = pictureParts(ui.pictures()[0]).doc;
      await openWithChooser(data.second, data.folder);
      const strip = await waitFor(() => ui.tabs().length === 2);
      check('the tab strip appears with two documents', strip, ui.tabs().map((t) => t.textContent));
      if (!strip) return;
      same('the second document is active', ui.activeTab(), data.secondName);
      const shownDoc = () => pictureParts(ui.pictures()[0])?.doc;
      await waitFor(() => shownDoc() !== firstDoc && shownDoc() !== undefined);
      const secondDoc = shownDoc();
      check('its pages are shown', secondDoc !== firstDoc && secondDoc !== undefined, secondDoc);
      await shotOfPages('tabs-two');

      await clickOn(ui.tabs()[0]);
      check('a click on the first tab activates it', await waitFor(() => ui.activeTab() === data.firstName),
        ui.activeTab());
      check('the first document is shown again', await waitFor(() => shownDoc() === firstDoc), shownDoc());
      await keys('ctrl+Tab');
      check('Ctrl+Tab goes to the next tab', await waitFor(() => ui.activeTab() === data.secondName),
        ui.activeTab());
      check('the second document is shown again', await waitFor(() => shownDoc() === secondDoc), shownDoc());

      await clickOn(ui.tabs()[0], 2);
      check('a middle click closes that tab; one document has no strip', await waitFor(() => ui.tabs().length === 0));
      check('without asking, as it had no changes', (await nativeDialog()) === null);
      check('the other document stays shown', shownDoc() === secondDoc, shownDoc());
    },

    // Saving: a password set on the second document marks its tab as changed; Ctrl+S writes
    // the file (the driver checks it with qpdf) and the mark goes away.
    save: async (data) => {
      await documentShown('the first document');
      await openWithChooser(data.second);
      check('the second document opens in a tab of its own',
        await waitFor(() => ui.tabs().length === 2 && ui.activeTab() === data.secondName), ui.activeTab());
      const mark = () => one('.doctabs .doctab.active .dot');
      check('an unchanged tab has no unsaved mark', mark() === null);
      check('the menu has the password item', await shell.invoke('e2e_activate_menu', { caption: 'Защитить паролем…' }));
      const title = 'Пароль на открытие';
      check('the password dialog opens', await waitFor(() => ui.dialog(title) !== null));
      const fields = () => all(`.modal[aria-label="${title}"] input[type="password"]`);
      await typeInto(() => fields()[0] ?? null, data.password, 'the first password field');
      await keys('Tab');
      await typeInto(() => fields()[1] ?? null, data.password, 'the second password field');
      await keys('Return');
      check('both fields agree and the dialog closes', await waitFor(() => ui.dialog(title) === null),
        fields().map((f) => f.value));
      check('the tab is marked as unsaved', await waitFor(() => mark() !== null));
      check('saving is offered', await waitFor(() => ui.saveButton() && !ui.saveButton().disabled));
      await shot('save-marked');
      await keys('ctrl+s');
      check('Ctrl+S takes the unsaved mark away', await waitFor(() => mark() === null));
      check('saving is no longer offered', await waitFor(() => ui.saveButton()?.disabled === true));
      same('the other tab is untouched', one('.doctabs .doctab:not(.active) .dot'), null);
    },

    // Merging from the menu: the active document and a file added by its typed path, Объединить;
    // the new tab saves through Save As only (the driver reads the file and its outline). Then
    // splitting it every two pages into a typed folder (the driver finds the parts).
    'merge-split': async (data) => {
      await documentShown('the first document');
      const inDialog = (title, label) =>
        all(`.modal[aria-label="${title}"] button`).find((b) => b.textContent.trim() === label) ?? null;
      const chooseTyped = async (path, button) => {
        need('the file chooser opens', await nativeDialogShown());
        await keys('ctrl+l');
        need('its location field is shown', await waitFor(async () => (await nativeDialog())?.location !== undefined));
        await keys('ctrl+a');
        await type(path);
        const typed = await waitFor(async () => (await nativeDialog())?.location === path);
        need('the path is typed into it', typed, (await nativeDialog())?.location);
        await clickDialogButton(button);
      };
      // The folder chooser opens on the recent folders, the work folder first: the keyboard
      // goes down into the list, takes that folder, and Открыть chooses it.
      const chooseRecentFolder = async () => {
        need('the folder chooser opens', await nativeDialogShown());
        await settled(async () => JSON.stringify(await nativeDialog()), 300);
        await keys('Tab Tab Down');
        await settled(async () => JSON.stringify(await nativeDialog()), 300);
        await shot('split-folder');
        await clickDialogButton('Открыть');
      };

      const merge = 'Объединить файлы';
      check('the menu has the merge item', await shell.invoke('e2e_activate_menu', { caption: 'Объединить файлы…' }));
      need('the merge dialog opens', await waitFor(() => ui.dialog(merge) !== null));
      const listed = () => all(`.modal[aria-label="${merge}"] .merge-list .merge-name`).length;
      same('it starts with the active document', listed(), 1);
      await clickOn(inDialog(merge, 'Добавить файлы…'));
      await chooseTyped(data.second, 'Открыть');
      need('the typed file joins the list', await waitFor(() => listed() === 2), listed());
      await clickOn(inDialog(merge, 'Объединить'));
      check('the merged document opens in a new active tab',
        await waitFor(() => ui.tabs().length === 2 && ui.activeTab() === 'Объединённый'), ui.activeTab());
      await documentShown('the merged document');

      await keys('ctrl+s');
      need('Ctrl+S asks where to save it', await nativeDialogShown());
      need('its name field is shown', await waitFor(async () => (await nativeDialog())?.location !== undefined));
      await keys('ctrl+a');
      await type(data.saved);
      need('the path is typed into it', await waitFor(async () => (await nativeDialog())?.location === data.saved),
        (await nativeDialog())?.location);
      await clickDialogButton('Сохранить');
      check('the tab takes the saved file name', await waitFor(() => ui.activeTab() === data.savedName), ui.activeTab());

      const split = 'Разделить документ';
      check('the menu has the split item', await shell.invoke('e2e_activate_menu', { caption: 'Разделить документ…' }));
      need('the split dialog opens', await waitFor(() => ui.dialog(split) !== null));
      const size = () => one(`.modal[aria-label="${split}"] input[aria-label="Страниц в файле"]`);
      await clickOn(size());
      await keys('ctrl+a');
      await type('2');
      need('the part size is typed', await waitFor(() => size()?.value === '2'), size()?.value);
      await clickOn(inDialog(split, 'Выбрать папку и разделить…'));
      await chooseRecentFolder();
      const n = data.partCount;
      const word = n % 10 === 1 && n % 100 !== 11 ? 'файл'
        : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 'файла' : 'файлов';
      const status = `Документ разделён на ${n} ${word} в папке ${data.parts}`;
      check('the status tells the parts', await waitFor(() => document.body.textContent.includes(status)),
        document.body.textContent.slice(0, 400));
    },

    // Export to Markdown from the menu: the save dialog, the typed path, Сохранить; the status
    // names the file (the driver reads its headings).
    markdown: async (data) => {
      await documentShown('the document');
      check('the menu has the export item', await shell.invoke('e2e_activate_menu', { caption: 'Экспорт в Markdown…' }));
      need('the save dialog opens', await nativeDialogShown());
      need('its name field is shown', await waitFor(async () => (await nativeDialog())?.location !== undefined));
      await keys('ctrl+a');
      await type(data.target);
      const typed = await waitFor(async () => (await nativeDialog())?.location === data.target);
      need('the path is typed into it', typed, (await nativeDialog())?.location);
      await clickDialogButton('Сохранить');
      const status = `Markdown записан: ${data.target}`;
      check('the status names the written file', await waitFor(() => document.body.textContent.includes(status)),
        document.body.textContent.slice(0, 400));
    },

    // Searching a word: its hits, stepping with Enter and Shift+Enter (round past either end),
    // each hit's word brought into view and marked as the current hit, every hit in view marked.
    search: async (data) => {
      await documentShown('the document');
      const field = () => one('input[aria-label="Найти в документе"]');
      await keys('ctrl+f');
      await typeInto(field, data.word, 'after Ctrl+F the search field');
      const summary = () => one('.sidebar .summary span')?.textContent ?? null;
      const hits = () => all('.sidebar .hit').map((hit) => hit.querySelector('.where')?.textContent);
      need('the hits are listed', await waitFor(() => hits().length === data.hits.length), hits());
      same('one hit a page, in page order', hits(), data.hits.map((page) => `стр. ${page}`));
      const area = ui.area();
      // The word's box in the page (points from the bottom left, as the back end answers it).
      const words = new Map();
      const wordOf = async (page) => {
        if (!words.has(page)) {
          const list = await shell.invoke('page_text', { page: page - 1 });
          words.set(page, list.find((w) => w.text === data.word));
        }
        return words.get(page);
      };
      // Where the word's top edge is, in pixels below the area's top; null before it is known.
      const wordTop = async (page) => {
        const word = await wordOf(page);
        const slot = ui.slot(page - 1)?.getBoundingClientRect();
        if (!word || !slot) return null;
        const scale = slot.height / data.pageHeightPt;
        return slot.top + (data.pageHeightPt - word.y - word.h) * scale - area.getBoundingClientRect().top;
      };
      const wordInView = async (page) => {
        const top = await wordTop(page);
        return top !== null && top > 0 && top < area.clientHeight;
      };
      const shown = async (index, what) => {
        const page = data.hits[index];
        const counted = await waitFor(() => summary() === `${index + 1} из ${data.hits.length}`);
        check(`${what}: the summary counts hit ${index + 1}`, counted, summary());
        same(`${what}: its entry is the current one`, one('.sidebar .hit.current .where')?.textContent, `стр. ${page}`);
        check(`${what}: its word on page ${page} is brought into view`, await waitFor(() => wordInView(page)),
          area.scrollTop);
        await settled(() => area.scrollTop);
        const top = await wordTop(page);
        check(`${what}: the scrolling ends with the word a third down the view`,
          top !== null && Math.abs(top - area.clientHeight / 3) <= 2, `${top} of ${area.clientHeight}`);
        const layer = `.page-area .page-slot[data-page="${page - 1}"] .word-layer`;
        need(`${what}: its word is marked as the current hit`,
          await waitFor(() => one(`${layer} .word.hit.active`)?.dataset.id === String((words.get(page) ?? {}).id)));
        same(`${what}: the pages in view mark their hits only`,
          pagesInView().flatMap((p) => all(`.page-area .page-slot[data-page="${p}"] .word.hit`).map(() => p + 1)),
          pagesInView().map((p) => p + 1).filter((p) => data.hits.includes(p)));
      };
      await shown(0, 'typing the word');
      await shotOfPages('search-first');
      await keys('Return');
      await shown(1, 'Enter');
      await keys('shift+Return');
      await shown(0, 'Shift+Enter');
      await keys('shift+Return');
      await shown(data.hits.length - 1, 'Shift+Enter on the first hit');
      await keys('Return');
      await shown(0, 'Enter on the last hit');

      // The keys a text field uses stay in it: Ctrl+Down in the search field leaves the page
      // where it is, Ctrl+A after it selects the field's text (so both were taken), and the
      // menu's answer to Ctrl+Down would have come before a round trip to the program ends.
      const page = ui.pageNumber();
      const input = field();
      input.focus();
      input.setSelectionRange(1, 1);
      await keys('ctrl+Down ctrl+a');
      need('Ctrl+A selects the search field\'s text after Ctrl+Down',
        await waitFor(() => input.selectionStart === 0 && input.selectionEnd === input.value.length),
        [input.selectionStart, input.selectionEnd]);
      await shell.invoke('app_version', {});
      await nextFrame();
      same('Ctrl+Down in the search field leaves the page', ui.pageNumber(), page);
      input.blur();
      await keys('ctrl+Down');
      check('Ctrl+Down outside the field turns the page',
        await waitFor(() => ui.pageNumber() === page + 1), ui.pageNumber());
    },

    // Page operations on the thumbnails: delete from the menu, Ctrl+R, a thumbnail dragged to
    // the top, Ctrl+Z, Ctrl+S (the driver reads the saved pages with pdfinfo and pdftotext).
    pages: async (data) => {
      await documentShown('the document');
      const status = (text) => waitFor(() => document.body.textContent.includes(text));
      const thumbNumbers = () => ui.thumbs().map((t) => t.querySelector('.num')?.textContent);
      need('a thumbnail for every page', await waitFor(() => ui.thumbs().length === data.pages), ui.thumbs().length);

      await clickOn(ui.thumbs()[1], 3);
      const item = () => all('.popover [role="menuitem"]').find((b) => b.textContent.includes('Удалить страницу'));
      need('the thumbnail menu offers Удалить страницу', await waitFor(() => item() !== undefined),
        all('.popover [role="menuitem"]').map((b) => b.textContent));
      await clickOn(item());
      check('the page is deleted', await waitFor(() => ui.thumbs().length === data.pages - 1), ui.thumbs().length);
      check('the status says so', await status('страница 2 удалена'), document.body.textContent.slice(0, 300));

      await keys('ctrl+r');
      check('Ctrl+R turns the current page', await status('страница 1 повёрнута на 90°'),
        document.body.textContent.slice(0, 300));

      // The second thumbnail (page 3) onto the top half of the first: it goes before it.
      const thumbs = ui.thumbs();
      const [fromX, fromY] = await screenPoint(thumbs[1]);
      const [toX, toY] = await screenPoint(thumbs[0], 0.5, 0.15);
      await driver(`drag ${fromX} ${fromY} ${toX} ${toY}`);
      check('a thumbnail dragged to the top reorders the pages', await status('порядок страниц изменён'),
        document.body.textContent.slice(0, 300));
      const firstPageSays = (number) => async () => {
        const words = await shell.invoke('page_text', { page: 0 });
        return words.some((w) => w.text === number);
      };
      check('the dragged page is first now', await waitFor(firstPageSays('3')));
      await shot('pages-reordered');

      await keys('ctrl+z');
      check('Ctrl+Z takes the move back', await status('операция над страницами отменена'));
      check('page 1 is first again', await waitFor(firstPageSays('1')));
      same('the thumbnails still count the pages', thumbNumbers().length, data.pages - 1);
      const mark = () => one('button[aria-label="Сохранить"]');
      await keys('ctrl+s');
      // The button is also off while the save runs: the status tells that it has ended.
      check('Ctrl+S saves: the status says so', await status(`Сохранено: ${data.fileName}`));
      check('Ctrl+S saves: saving is no longer offered', await waitFor(() => mark()?.disabled === true));
    },

    // All hits of a search blacked out at once, after the question; Ctrl+S (the driver reads
    // the saved text with pdftotext).
    redact: async (data) => {
      await documentShown('the document');
      const field = () => one('input[aria-label="Найти в документе"]');
      await keys('ctrl+f');
      await typeInto(field, data.word, 'after Ctrl+F the search field');
      const button = () => one('.sidebar .redact-hits');
      need('the hits offer to black them out', await waitFor(() => button()?.textContent === `Затереть найденное (${data.hits.length})`),
        button()?.textContent);
      await clickOn(button());
      need('a question is asked first', await nativeDialogShown());
      await clickDialogButton('Затереть');
      check('the search finds the word no more', await waitFor(() => button() === null && all('.sidebar .hit').length === 0),
        all('.sidebar .hit').length);
      await shotOfPages('redact-done');
      await keys('ctrl+s');
      check('Ctrl+S saves: the status says so',
        await waitFor(() => document.body.textContent.includes(`Сохранено: ${data.fileName}`)));
      check('Ctrl+S saves: saving is no longer offered',
        await waitFor(() => one('button[aria-label="Сохранить"]')?.disabled === true));
      },

    // Undo leaves the pages the user looks at where they were, every frame from the key to the
    // settled view read so that a jump or a glide away and back shows: page operations taken
    // back at the top of the document, and a turn, word edits and a redaction taken back deep in
    // a page. A page taken back while none of it is in view is still brought into view.
    'undo-place': async (data) => {
      await documentShown('the document');
      await undoPagesAtTop(data.pages);
      const area = ui.area();
      const page = 1;
      area.scrollTop += ui.slot(page).getBoundingClientRect().bottom - area.getBoundingClientRect().bottom + 150;
      await stoodStill(page);
      need('the view is deep in the second page', slotPlace(page).top < area.getBoundingClientRect().top - 100,
        slotPlace(page));
      await waitFor(viewPictured);
      await undoTurnDeep(page);
      await undoEditsDeep(page, data.word, data.text);

      // At a fixed zoom, the page turned twice and the second turn taken back, the page getting
      // lower by it: the next page comes up under the view's probe line (a third down) while the
      // turned page's foot stays in view, so the view stays, and the page field names the page
      // under the probe line, as after scrolling there, not the page current at the turn.
      const upright = () => slotPlace(page).height > slotPlace(page).width;
      await keys('ctrl+1');
      need('the page is shown at its real size', await waitFor(() => ui.zoomLabel() === '100 %'), ui.zoomLabel());
      need('the page is current', await waitFor(() => ui.pageNumber() === page + 1), ui.pageNumber());
      await turnCurrentPage();
      need('the page lies on its side', await waitFor(() => !upright()), slotPlace(page));
      await turnCurrentPage();
      need('the page is turned upside down', await waitFor(upright), slotPlace(page));
      const lower = slotPlace(page).height - slotPlace(page).width;
      area.scrollTop += ui.slot(page + 1).getBoundingClientRect().top - area.getBoundingClientRect().top - lower - 120;
      await stoodStill(page);
      same('the turned page is current', ui.pageNumber(), page + 1);
      await undoPageOperation();
      need('the page lies on its side again', await waitFor(() => !upright()), slotPlace(page));
      await stoodStill(page);
      check('its foot is still in view', pagesInView().includes(page), pagesInView());
      const probed = pageAtProbe() + 1;
      check('the page under the probe line is the current page after the undo',
        probed === page + 2 && (await waitFor(() => ui.pageNumber() === probed)),
        `${ui.pageNumber()}, page ${probed} under the probe line`);
      await keys('ctrl+0');
      need('the page is fitted to the width again', await waitFor(() => ui.zoomLabel() === 'По ширине'), ui.zoomLabel());

      area.scrollTop += ui.slot(page).getBoundingClientRect().top - area.getBoundingClientRect().top - 16;
      need('the page is current again', await waitFor(() => ui.pageNumber() === page + 1), ui.pageNumber());
      await turnCurrentPage();
      area.scrollTop = area.scrollHeight;
      need('the turned page leaves the view', await waitFor(() => !pagesInView().includes(page)), pagesInView());
      await undoPageOperation();
      check('Ctrl+Z of a page out of view brings it into view', await waitFor(() => pagesInView().includes(page)),
        pagesInView());
      await shotOfPages('undo-place');
    },

    // The keyboard's context-menu keys (Shift+F10, Menu) open the program's menu of the page
    // area where the web view's own would come: the page's, and the selection's; the web view's
    // menu, which offers to reload the whole interface, never shows, nor on a right click where
    // the program has no menu of its own (the toolbar).
    'context-key': async (data) => {
      await documentShown('the file given at launch');
      const menuLabels = () => all('.popover [role="menuitem"]').map((item) => item.firstChild?.textContent ?? '');
      const viewMenu = () => shell.invoke('e2e_view_menu', {});
      // The key, then the program's menu it opened (its labels), closed again with Escape.
      const menuBy = async (key, where) => {
        await keys(key);
        const opened = await waitFor(() => one('.popover') !== null, 3000);
        const own = await viewMenu();
        if (own !== null) {
          await keys('Escape');
          await driver('focus');
        }
        check(`${key} ${where} shows no menu of the web view's own`, own === null, own);
        need(`${key} ${where} opens the program's menu`, opened);
        const labels = menuLabels();
        await keys('Escape');
        check(`Escape closes the menu opened by ${key}`, await waitFor(() => one('.popover') === null));
        return labels;
      };
      await clickOn(ui.slot(0));
      same('Shift+F10 on the page: the page\'s menu', (await menuBy('shift+F10', 'on the page')).slice(0, 1),
        ['Повернуть страницу по часовой']);
      same('Menu on the page: the page\'s menu', (await menuBy('Menu', 'on the page')).slice(0, 1),
        ['Повернуть страницу по часовой']);
      need('the page\'s words have their boxes', await waitFor(() => wordOf(0, data.first) && wordOf(0, data.last)));
      const [x1, y1] = await screenPoint(wordOf(0, data.first));
      const [x2, y2] = await screenPoint(wordOf(0, data.last));
      await driver(`drag ${x1} ${y1} ${x2} ${y2}`);
      need('a drag over the words selects them', await waitFor(() => all('.word.selected').length >= 2));
      same('Menu with words selected: the selection\'s menu', (await menuBy('Menu', 'over a selection')).slice(0, 2),
        ['Копировать', 'Удалить выделенное']);
      await keys('Escape');
      await clickOn(one('.toolbar'), 3);
      await sleep(500 * slowness);
      const own = await viewMenu();
      if (own !== null) await keys('Escape');
      check('a right click on the toolbar shows no menu of the web view\'s own', own === null, own);
    },

    // A word of a digital page corrected in place: a click opens the editor, the inspector
    // shows the word, the typed text and Return give the page a new picture, Ctrl+Z takes it
    // back. The driver reads the word's line off the three screenshots with tesseract.
    'word-edit': async (data) => {
      await documentShown('the document');
      await shotOfLine('word-before', 0, data.word);

      const revision = revisionOf(ui.picture(0));
      await clickOn(wordOf(0, data.word));
      need('a click on the word opens the editor', await waitFor(() => editor() !== null));
      const tab = () => one('.inspector [role="tab"][aria-selected="true"]')?.textContent;
      check('the inspector switches to Текст', await waitFor(() => tab() === 'Текст'), tab());
      same('it shows the word', inspectorFact('Слово'), data.word);
      same('its source is the file\'s text', inspectorFact('Источник'), 'текст файла');
      // The keys that move a caret up, down or by a screen stay in the editor: the pages and
      // the open field stay where they are, the editor keeps the focus.
      const area = ui.area();
      const place = () => [area.scrollTop, editor()?.getBoundingClientRect().top, ui.pageNumber()];
      const before = place();
      await keys('Page_Down ctrl+Down Down Page_Up ctrl+Up Up');
      await shell.invoke('app_version', {});
      await nextFrame();
      same('the page and caret keys leave the pages and the editor where they were', await settled(place), before);
      check('the editor keeps the focus', document.activeElement === editor());
      await keys('Escape');
      need('Escape closes the editor', await waitFor(() => editor() === null));

      await editWord(0, data.word, data.text);
      same('the page\'s words say the new text', (await shell.invoke('page_text', { page: 0 }))[0]?.text, data.text);
      await shotOfLine('word-after', 0, data.text);

      const edited = revisionOf(ui.picture(0));
      // Ctrl+Shift+Z and Ctrl+Y, the redo keys of other editors, are no undo here: the edit
      // stays, and Ctrl+Z after them takes it back.
      await keys('ctrl+shift+z ctrl+y');
      await shell.invoke('app_version', {});
      check('Ctrl+Shift+Z and Ctrl+Y leave the page\'s picture',
        !(await waitFor(() => revisionOf(ui.picture(0)) !== edited, 2000)), ui.picture(0)?.src);
      same('Ctrl+Shift+Z and Ctrl+Y leave the edit', (await shell.invoke('page_text', { page: 0 }))[0]?.text, data.text);
      await keys('ctrl+z');
      check('Ctrl+Z gives the page a new picture', (await newPictureFrame(0, edited)) !== null, ui.picture(0)?.src);
      same('the page\'s words say the old text again', (await shell.invoke('page_text', { page: 0 }))[0]?.text, data.word);
      await shotOfLine('word-undone', 0, data.word);
    },

    // A word of a page shown turned by its /Rotate (its text runs down the screen): the word's box
    // and the editor lie along the word at the size of its line, not level across it with the
    // word's length for a height; the typed word goes in. The driver reads the editor's text off
    // the screenshot, turned level.
    'word-edit-turned': async (data) => {
      await documentShown('the turned page');
      await showWordAt200(data.word);
      await settled(() => wordOf(0, data.word)?.getBoundingClientRect().toJSON());
      const word = wordOf(0, data.word).getBoundingClientRect();
      check('the word\'s box runs down the page with its text', word.height > word.width * 2, word.toJSON());
      await clickOn(wordOf(0, data.word));
      need('a click on the word opens the editor', await waitFor(() => editor() !== null && document.activeElement === editor()));
      const field = editor().getBoundingClientRect();
      const middle = (r) => [r.left + r.width / 2, r.top + r.height / 2];
      // Down the page from where the word begins, as wide as its line; at least 60 pixels long, so
      // that a longer word can be typed over a short one.
      check('the editor lies on the word from its start', Math.abs(middle(field)[0] - middle(word)[0]) <= 2 &&
        Math.abs(field.top - word.top) <= 2 && field.bottom >= word.bottom - 1, { field: field.toJSON(), word: word.toJSON() });
      check('the editor runs along the word', field.height > field.width, field.toJSON());
      const fontPx = parseFloat(getComputedStyle(editor()).fontSize);
      check('the editor\'s text has the size of the word\'s line', Math.abs(fontPx - Math.max(word.width * 0.75, 10)) <= 1,
        { fontPx, lineHeightPx: word.width });
      await type(data.text);
      need(`the editor holds the typed ${data.text}`, await waitFor(() => editor()?.value === data.text), editor()?.value);
      await settled(() => editor()?.getBoundingClientRect().toJSON());
      if (!pointer.ready) await calibrate();
      // The field's inside on the screen, its border left out, and no caret to read as a letter.
      const shown = editor().getBoundingClientRect();
      editor().style.caretColor = 'transparent';
      await nextFrame();
      figures({ 'turned-editor': [shown.left + 3, shown.top + 3, shown.right - 3, shown.bottom - 3].map((v, i) =>
        Math.round(v + (i % 2 === 0 ? pointer.x : pointer.y))) });
      await shot('turned-editor');
      await keys('Return');
      check('the editor closes', await waitFor(() => editor() === null));
      check('the page\'s words say the typed text',
        await waitFor(async () => (await shell.invoke('page_text', { page: 0 })).some((w) => w.text === data.text)));
    },

    // A word of a scan's invisible text layer corrected in place: the inspector names its
    // source and offers the ink controls; the typed word is printed onto the page's picture.
    // The page is shown at 200 % so that the driver can read the word off the screenshots.
    'word-edit-scan': async (data) => {
      await documentShown('the scan');
      await showWordAt200(data.word);
      await shotOfWord('scan-word-before', data.word);

      const revision = revisionOf(ui.picture(0));
      await clickOn(wordOf(0, data.word));
      need('a click on the word opens the editor', await waitFor(() => editor() !== null && document.activeElement === editor()));
      const tab = () => one('.inspector [role="tab"][aria-selected="true"]')?.textContent;
      check('the inspector switches to Текст', await waitFor(() => tab() === 'Текст'), tab());
      same('its source is the layer under the picture', inspectorFact('Источник'), 'слой под картинкой');
      same('the face is matched to the original by default',
        one('.inspector select[aria-label="Семейство шрифта"]')?.selectedOptions[0]?.textContent, 'по сходству с оригиналом');
      const labels = all('.inspector label.style-label').map((label) => label.textContent.trim());
      same('the ink controls are offered', ['Кегль', 'Цвет'].filter((label) => labels.includes(label)), ['Кегль', 'Цвет']);
      const field = editor();
      same('the editor holds the word, all of it selected', [field.value, field.selectionStart, field.selectionEnd],
        [data.word, 0, data.word.length]);

      await type(data.text);
      need(`the editor holds the typed ${data.text}`, await waitFor(() => editor()?.value === data.text), editor()?.value);
      await keys('Return');
      need('the page\'s picture takes a new revision', (await newPictureFrame(0, revision)) !== null, ui.picture(0)?.src);
      check('the editor closes', await waitFor(() => editor() === null));
      check('the status tells the change',
        await waitFor(() => [...noticesSeen].some((n) => n.startsWith(`«${data.word}» → «${data.text}»`))), [...noticesSeen]);
      const words = await shell.invoke('page_text', { page: 0 });
      // The print takes the layer word's place: the page has the new word once, drawn over the
      // picture, and the old word no more (the driver reads the saved file with pdftotext).
      same('the page has the new word once, over the picture, and the old one is gone',
        [words.filter((w) => w.text === data.text).map((w) => w.covered), words.some((w) => w.text === data.word)], [[false], false]);
      await shotOfWord('scan-word-after', data.text);
      await keys('ctrl+s');
      check('Ctrl+S saves: the status says so',
        await waitFor(() => document.body.textContent.includes(`Сохранено: ${data.fileName}`)));
    },

    // A scan the program recognised, corrected and saved, opened again: the words of its text
    // layer, in the program's layer font, name what they are when hovered, and the corrected word,
    // printed over the scan, the face it is drawn in; none names the layer font.
    'scan-word-hover': async (data) => {
      await documentShown('the saved scan');
      const words = (await shell.invoke('page_text', { page: 0 })).filter((w) => w.text !== '' && w.editable);
      const layer = words.filter((w) => w.text !== data.text && w.font === 'VelkoraGlyphLess' && /^[а-яё]{4,}$/i.test(w.text));
      need('the saved scan has its layer\'s words in the layer font, and the corrected word',
        layer.length >= 2 && words.some((w) => w.text === data.text), words.map((w) => `${w.text} ${w.font}`));
      const hovered = async (text) => {
        need(`the word ${text} has its box`, await waitFor(() => wordOf(0, text) !== null), wordBoxes(0).map((w) => w.title));
        const box = wordBoxes(0).filter((w) => titled(w, text)).at(-1);
        const [x, y] = await screenPoint(box);
        await movePointer(x, y);
        await waitFor(async () => (await tooltip())?.text?.startsWith(`${text} — `));
        return (await tooltip())?.text ?? null;
      };
      for (const { text } of layer.slice(0, 2)) {
        same(`hovering ${text} names it as recognised text`, await hovered(text), `${text} — распознанный текст`);
      }
      const corrected = await hovered(data.text);
      check(`hovering the corrected ${data.text} names a face, not the layer font`,
        corrected?.startsWith(`${data.text} — `) && !corrected.includes('VelkoraGlyphLess'), corrected);
      await shot('scan-word-hover');
    },

    // A comparison given at launch (a PDF with pages against a DOCX shown as text): the progress
    // overlay and its texts, the change list and the toolbar's counter, the marks on pane A's
    // pictures (whose screen boxes and colours go to the driver, which checks the screenshot)
    // and on pane B's tokens, and the Markdown report through the save dialog.
    compare: async (data) => {
      const progressTexts = ['Открываю документы…', 'Извлекаю текст…', 'Сравниваю…'];
      need('the comparison is shown', await waitFor(() => one('.compare') !== null, 20000));
      const done = await waitFor(() => one('.cmp-overlay') === null && one('.sidebar .chips-head') !== null, 30000);
      need('the overlay goes once the comparison is done', done, one('.cmp-overlay')?.textContent);
      // Text sides finish in milliseconds: stages may pass before the view draws them.
      const order = overlayTexts.map((text) => progressTexts.indexOf(text));
      check('the overlay showed progress texts only, in stage order',
        order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), overlayTexts);
      console.log(`e2e: progress texts seen ${JSON.stringify(overlayTexts)}`);
      same('the panes name the sides', all('.cmp-pane .cmp-name').map((n) => n.textContent), [data.nameA, data.nameB]);

      const entries = () => all('.sidebar [role="list"] .change');
      same('the list has one entry per recorded edit', entries().length, data.edits.length);
      same('the line over the list counts them', one('.sidebar .chips-head')?.textContent, `${data.edits.length} из ${data.edits.length}`);
      same('the toolbar counts them with none selected', one('.cmp-count')?.textContent, `– из ${data.edits.length}`);

      // Pane B is text: its marked tokens are the words the edits brought in.
      const paneB = all('.cmp-pane')[1];
      const marked = [...paneB.querySelectorAll('.t-tok.mark')].map((t) => t.textContent).sort();
      same('pane B marks the tokens of the edits', marked, data.edits.flatMap((e) => e.b).sort());

      // Pane A shows pages: the boxes of its marked words in view, and as many unmarked ones.
      const paneA = all('.cmp-pane')[0];
      check('pane A shows the back end\'s page pictures', await waitFor(() =>
        [...paneA.querySelectorAll('img.page')].some((img) => img.complete && img.naturalWidth > 0 && pictureParts(img))));
      const inView = (el) => {
        const r = el.getBoundingClientRect();
        const box = paneA.getBoundingClientRect();
        return r.width > 4 && r.height > 4 && r.top > box.top + 40 && r.bottom < box.bottom - 4 && r.left > box.left && r.right < box.right;
      };
      // Zoomed in with Ctrl + wheel over the first marked word, so that words are large enough
      // for their colour to be read off the screenshot.
      const pageWidth = () => paneA.querySelector('.page-slot')?.getBoundingClientRect().width ?? 0;
      const fitted = pageWidth();
      await wheelOver(paneA.querySelector('.word.mark'), 4, 1, { modifier: 'ctrl' });
      check('Ctrl + wheel zooms pane A in', await waitFor(() => pageWidth() > fitted * 1.3), `${fitted} → ${pageWidth()}`);
      await settled(() => [pageWidth(), paneA.querySelector('.page-area')?.scrollTop]);
      const overlaps = (el) => {
        const r = el.getBoundingClientRect();
        const box = paneA.getBoundingClientRect();
        return r.bottom > box.top && r.top < box.bottom;
      };
      const drawnAt = () => [...paneA.querySelectorAll('img.page')].filter(overlaps).map((img) => img.complete && pictureParts(img)?.width);
      check('the zoomed pages are drawn again', await waitFor(() =>
        drawnAt().length > 0 && drawnAt().every((width) => width >= Math.floor(pageWidth()))), drawnAt());
      const markedWords = [...paneA.querySelectorAll('.word.mark')].filter(inView);
      need('pane A marks words in view', markedWords.length > 0, paneA.querySelectorAll('.word.mark').length);
      const plainWords = [...paneA.querySelectorAll('.word:not(.mark)')].filter(inView).slice(0, markedWords.length);
      await calibrate();
      const screenBox = (el) => {
        const r = el.getBoundingClientRect();
        return [r.left + pointer.x, r.top + pointer.y, r.right + pointer.x, r.bottom + pointer.y].map(Math.round);
      };
      // A mark's colour over the white page.
      const overWhite = (el) => {
        const [r, g, b, a = 1] = getComputedStyle(el).backgroundColor.match(/[\d.]+/g).map(Number);
        return [r, g, b].map((c) => Math.round(c * a + 255 * (1 - a)));
      };
      await pointerAway();
      await shot('compare-marks');
      figures({
        marked: markedWords.map((el) => ({ box: screenBox(el), rgb: overWhite(el) })),
        plain: plainWords.map((el) => ({ box: screenBox(el), rgb: overWhite(markedWords[0]) })),
      });

      const inspectorButton = (text) => all('.inspector button').find((b) => b.textContent.trim() === text) ?? null;
      need('the inspector has the comparison\'s tab', inspectorButton('Сравнение') !== null);
      await clickOn(inspectorButton('Сравнение'));
      const mdButton = () => inspectorButton('Markdown…');
      need('its summary offers the Markdown report', await waitFor(() => mdButton() && !mdButton().disabled));
      await clickOn(mdButton());
      need('the save dialog opens', await nativeDialogShown());
      same('it suggests the report name', (await nativeDialog())?.location, data.reportName);
      await keys('ctrl+a');
      await type(data.target);
      const typed = await waitFor(async () => (await nativeDialog())?.location === data.target);
      need('the path is typed into it', typed, (await nativeDialog())?.location);
      await clickDialogButton('Сохранить');
      check('the status names the written report',
        await waitFor(() => document.body.textContent.includes(`Отчёт записан: ${data.target}`)),
        one('.toasts')?.textContent);

      // One comparison alone has no tab strip; a file opened beside it brings the strip, with
      // the comparison's tab still in front.
      same('a lone comparison has no tab strip', ui.tabs().length, 0);
      await driver('focus');
      await openWithChooser(data.pathA);
      const strip = await waitFor(() => ui.tabs().length === 2);
      check('a file opened beside it brings the tab strip', strip, ui.tabs().map((t) => t.textContent));
      same('the comparison\'s tab is named after its sides and stays in front', ui.activeTab(), `${data.nameA} ↔ ${data.nameB}`);
      check('the comparison stays shown', one('.compare') !== null);
    },

    // A comparison of two copies of one PDF: the banner of identical texts and no changes.
    'compare-identical': async () => {
      need('the comparison is shown', await waitFor(() => one('.compare') !== null, 20000));
      check('the banner says the texts are the same',
        await waitFor(() => one('.cmp-banner')?.textContent.includes('Различий нет: тексты совпадают на 100 %.'), 30000),
        one('.cmp-banner')?.textContent);
      same('the toolbar says there are no changes', one('.cmp-count')?.textContent, 'нет изменений');
      same('the list says so too', one('.sidebar .chips-head')?.textContent, 'Различий нет');
      await shot('compare-identical');
    },

    // The assistant without a profile: Ctrl+J shows the panel, which says so and offers the
    // settings; what the program answers to the panel's own calls shows no notice; the settings
    // open at "ИИ Ассистент", whose section shows what ai_settings_get answers.
    // The toolbar's buttons in their order, each with its tooltip; a control's tooltip goes when
    // a menu opens from it and none covers an open menu. The window's tooltips are its own
    // windows above the page: the host answers the one shown, with its box on the screen.
    tooltips: async (data) => {
      await documentShown('the document');
      // Screen boxes of the page's elements, from the pointer's calibration.
      const screenBox = async (element) => {
        const [x, y] = await screenPoint(element, 0, 0);
        const r = element.getBoundingClientRect();
        return { x, y, width: r.width, height: r.height };
      };
      const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

      const names = all('.toolbar .middle > .group button[aria-label], .toolbar .middle > .group input[aria-label]')
        .map((control) => control.getAttribute('aria-label'));
      same('the toolbar\'s controls stand in their order', names, data.toolbar);
      for (const button of all('.toolbar .middle > .group button[title]:not([disabled])')) {
        check(`«${button.getAttribute('aria-label') ?? button.textContent}» shows its tooltip «${button.title}»`,
          await hoverUntilTip(button, button.title), await tooltip());
      }
      // A control in the window's bottom right corner, where the assistant's stop button
      // stands: its tooltip stays inside the window, sideways and below.
      const corner = document.createElement('button');
      corner.title = 'Остановить';
      corner.style.cssText = 'position: fixed; right: 6px; bottom: 6px; width: 28px; height: 28px; z-index: 100';
      document.body.append(corner);
      need('the corner button shows its tooltip', await hoverUntilTip(corner, corner.title), await tooltip());
      const view = { getBoundingClientRect: () => ({ left: 0, top: 0, width: innerWidth, height: innerHeight }) };
      const [right, bottom] = await screenPoint(view, 1, 1);
      const [left] = await screenPoint(corner, 0, 0);
      const edge = await tooltip();
      check('the tooltip of a control in the window\'s corner stays inside the window, beside the control',
        edge.x + edge.width <= right && edge.y + edge.height <= bottom && edge.x + edge.width >= left,
        [edge, left, right, bottom]);
      corner.remove();
      const rotate = one('.toolbar button[aria-label="Повернуть страницу"]');
      same('the button beside «Отменить» turns the page, and says so', rotate?.title,
        'Повернуть страницу по часовой (Ctrl+R), против — Ctrl+Shift+R');

      need('a thumbnail for every page', await waitFor(() => ui.thumbs().length === data.pages), ui.thumbs().length);
      const thumb = ui.thumbs()[1];
      need('the thumbnail shows its help tooltip', await hoverUntilTip(thumb, thumb.title), await tooltip());
      await driver('xdotool click 3');
      const menu = () => one('.popover[role="menu"]');
      need('its context menu opens', await waitFor(() => menu() !== null));
      check('the tooltip is withdrawn when the menu opens', await waitFor(async () => (await tooltip()) === null),
        await tooltip());
      await shot('tooltips-thumbnail-menu');
      const box = await screenBox(menu());
      const shown = await tooltip();
      check('no tooltip covers the menu\'s rows', shown === null || !overlap(shown, box), [shown, box]);
      await keys('Escape');
      need('Escape closes the menu', await waitFor(() => menu() === null));
      check('tooltips come back once the menu is closed', await hoverUntilTip(rotate, rotate.title), await tooltip());
    },

    // «Как в системе» follows the desktop while the program runs: the settings portal's colour
    // scheme, else the toolkit's preference as the desktop sets it; a chosen theme stays.
    theme: async () => {
      need('the interface draws itself', await waitFor(() => one('.toolbar') !== null, 20000));
      const theme = () => document.documentElement.dataset.theme;
      const toolkitDark = () => shell.invoke('e2e_toolkit_dark', {});
      const shown = async (what, expected) =>
        check(what, await waitFor(async () => theme() === expected && (await toolkitDark()) === (expected === 'dark')),
          [theme(), await toolkitDark()]);
      same('it starts light: the desktop states no preference', theme(), 'light');
      await driver('colour-scheme 1');
      await shown('the desktop turning dark turns the window and the interface dark', 'dark');
      await shot('theme-system-dark');
      need('«Тёмная» is there to choose', await shell.invoke('e2e_activate_menu', { caption: 'Тёмная' }));
      await shown('«Тёмная» keeps it dark', 'dark');
      await driver('colour-scheme 2');
      need('«Как в системе» is there to choose', await shell.invoke('e2e_activate_menu', { caption: 'Как в системе' }));
      await shown('back on «Как в системе» it takes the light scheme the desktop chose meanwhile', 'light');
      await driver('colour-scheme 0');
      await shell.invoke('e2e_set_toolkit_dark', { dark: true });
      await shown('without a portal preference it follows the toolkit turning dark', 'dark');
      need('«Светлая» is there to choose', await shell.invoke('e2e_activate_menu', { caption: 'Светлая' }));
      await shown('«Светлая» makes it light', 'light');
      await shell.invoke('e2e_set_toolkit_dark', { dark: true });
      same('under «Светлая» the desktop turning dark again leaves the window light', await toolkitDark(), false);
      same('and the interface', theme(), 'light');
    },

    'assistant-panel': async () => {
      await documentShown('the document');
      await keys('ctrl+j');
      need('Ctrl+J shows the assistant', await waitFor(() => one('.ai-panel .ai-composer') !== null));
      same('the head names no model', one('.ai-profile-name')?.textContent, 'Не настроено');
      const field = one('.ai-composer textarea');
      check('the composer waits for a profile', field.disabled && field.placeholder === 'Сначала настройте ассистента',
        field.placeholder);
      const configure = () => all('.ai-feed button').find((b) => b.textContent === 'Настроить ассистента…');
      need('the feed offers the settings', await waitFor(() => configure() !== undefined), one('.ai-feed')?.textContent);
      await sleep(500);
      same('the panel\'s calls leave no notice', [...noticesSeen], []);
      await shot('assistant-panel');
      await clickOn(configure());
      const tab = () => all('.modal [role="tab"][aria-selected="true"]').find((t) => t.textContent === 'ИИ Ассистент');
      need('the settings open at the assistant', await waitFor(() => tab() !== undefined));
      let answered = null;
      try {
        answered = await shell.invoke('ai_settings_get', {});
      } catch (failure) {
        const text = String(failure);
        check('the section shows the program\'s text', await waitFor(() => one('.ai-settings')?.textContent === text),
          `${one('.ai-settings')?.textContent} instead of ${text}`);
      }
      if (answered !== null) {
        check('the section shows the stored profiles', await waitFor(() => one('.ai-settings select') !== null),
          one('.ai-settings')?.textContent);
      }
      await shot('assistant-settings');
    },

    // The assistant's settings with a profile: the connection check's answer of two lines moves
    // no field, and no text field runs under the form's scroll bar (the driver reads the fields'
    // right borders off a screenshot taken with the scroll bar shown).
    'assistant-settings-form': async () => {
      await keys('ctrl+comma');
      const section = () => all('.modal [role="tab"]').find((t) => t.textContent === 'ИИ Ассистент');
      need('Ctrl+, opens the settings', await waitFor(() => section() !== undefined));
      await clickOn(section());
      const form = () => one('.ai-settings-body');
      need('the section shows the profile\'s fields', await waitFor(() => form()?.querySelector('input') !== null));
      await settled(() => form().getBoundingClientRect().toJSON());
      const fieldsTop = form().getBoundingClientRect().top;
      // The connection check fails at once (nothing listens at the profile's address) and says why.
      const checkButton = all('.ai-settings button').find((b) => b.textContent === 'Проверить подключение');
      checkButton.scrollIntoView({ block: 'center' });
      await settled(() => checkButton.getBoundingClientRect().toJSON());
      await clickOn(checkButton);
      const status = () => one('.ai-settings [role="status"]');
      need('the connection check answers', await waitFor(() => status()?.textContent.startsWith('Не подключилось'), 20000),
        status()?.textContent);
      check('the answer moves no field', form().getBoundingClientRect().top === fieldsTop,
        { before: fieldsTop, after: form().getBoundingClientRect().top, status: status().textContent });
      // The scroll bar shows while the pointer is over it and the wheel has turned.
      await wheelOver(form(), 5, 1, { fx: 0.99, fy: 0.5 });
      await sleep(300);
      if (!pointer.ready) await calibrate();
      const onScreen = (r) => [r.left, r.top, r.right, r.bottom].map((v, i) => Math.round(v + (i % 2 === 0 ? pointer.x : pointer.y)));
      const box = form().getBoundingClientRect();
      const texts = all('.ai-settings-body input[type="text"], .ai-settings-body input[type="password"], .ai-settings-body textarea')
        .map((field) => field.getBoundingClientRect())
        .filter((r) => r.top >= box.top && r.bottom <= box.bottom);
      figures({ settingsForm: { form: onScreen(box), fields: texts.map(onScreen) } });
      await shot('assistant-settings-form');
    },

    // The assistant at the loopback stand-in: Ctrl+J, a preset chip, the live bubble mid-stream,
    // the answer's citation marking its block's words, the proposed edits applied and saved
    // (the driver copies the file for pdftotext), Ctrl+Z, then a page turned by a proposed
    // action and saved (the driver reads its rotation with pdfinfo).
    assistant: async (data) => {
      await documentShown('the document');
      await keys('ctrl+j');
      const field = () => one('.ai-composer textarea');
      need('Ctrl+J shows the assistant with its composer in focus',
        await waitFor(() => field() !== null && document.activeElement === field()));
      const chip = () => all('.ai-chip').find((b) => b.textContent === 'Кратко о документе');
      need('the chat offers its presets', await waitFor(() => chip() !== undefined), one('.ai-feed')?.textContent);
      await clickOn(chip());
      const live = () => one('.ai-msg.assistant.live');
      const streaming = () => live() !== null && !live().querySelector('.ai-typing') && live().textContent.length > 0;
      need('the answer streams into the live bubble', await waitFor(streaming), one('.ai-feed')?.textContent);
      const partial = live().textContent;
      await shot('assistant-stream');
      const answer = () => all('.ai-msg.assistant:not(.live)').find((m) => m.textContent.includes('Предлагаю заменить'));
      need('the whole answer takes the live bubble\'s place', await waitFor(() => answer() !== undefined && live() === null));
      check('the screenshot caught the answer half-written', partial.length < answer().textContent.length, partial);
      await shot('assistant-answer');

      // The citation: its block's words, as the chat's loci name them, marked on page 1.
      const [summary] = await shell.invoke('ai_chat_list', {});
      const chat = await shell.invoke('ai_chat_load', { id: summary.id });
      const said = [...chat.items].reverse().find((item) => item.kind === 'assistant');
      const [label, locus] = Object.entries(said.loci)[0] ?? [];
      need('the answer cites a block of page 1', label !== undefined && locus.page === 0, said.loci);
      const cite = answer().querySelector('.cite');
      same('the citation reads стр. 1', cite?.textContent, 'стр. 1');
      await clickOn(cite);
      const marked = () => all('.page-area .page-slot[data-page="0"] .word.hit').map((w) => Number(w.dataset.id)).sort((a, b) => a - b);
      const wanted = [...locus.wordIds].sort((a, b) => a - b);
      check('the citation marks exactly its block\'s words', await waitFor(() => JSON.stringify(marked()) === JSON.stringify(wanted)),
        `${marked()} instead of ${wanted}`);
      const words = await shell.invoke('page_text', { page: 0 });
      check('the marked words are the block\'s text',
        wanted.map((id) => words.find((w) => w.id === id)?.text).join(' ').includes(data.old), wanted);
      same('page 1 is current', ui.pageNumber(), 1);
      await shotOfPages('assistant-cited');

      // The proposed edits, applied in one step and saved.
      const card = () => all('.ai-card.proposal').at(-1);
      const apply = () => [...(card()?.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Применить все');
      need('the edit proposal offers Применить все', await waitFor(() => apply() !== undefined), card()?.textContent);
      await clickOn(apply());
      const status = (text) => waitFor(() => [...noticesSeen].some((n) => n.startsWith(text)), 20000);
      check('the status counts the applied edits', await status('Применено правок: 1'), [...noticesSeen]);
      const pageSays = async (text) => (await shell.invoke('page_text', { page: 0 })).map((w) => w.text).join(' ').includes(text);
      check('page 1 holds the new sum', await waitFor(() => pageSays(data.new)));
      // A save makes the saved file the document's new start (nothing to undo past it): the
      // edited page goes to a copy, and the undo comes before any save.
      await shell.invoke('extract_pages', { pages: [0], path: data.copy });
      await keys('ctrl+z');
      check('one Ctrl+Z takes every edit back', await waitFor(async () => (await pageSays(data.old)) && !(await pageSays(data.new))));

      // A page action: asked for in the composer, carried out from its card.
      await clickOn(field());
      await typeInto(field, data.rotate, 'the composer');
      await keys('Return');
      const execute = () => [...(card()?.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Выполнить все');
      need('the action proposal offers Выполнить все', await waitFor(() => execute() !== undefined, 20000), card()?.textContent);
      await clickOn(execute());
      check('the status counts the action', await status('Выполнено действий: 1 из 1'), [...noticesSeen]);
      noticesSeen.clear();
      await keys('ctrl+s');
      check('Ctrl+S saves the turned page', await status(`Сохранено: ${data.fileName}`), [...noticesSeen]);
    },

    // A key typed into the settings section "ИИ Ассистент" and saved (the driver asks the
    // keyring for it); after a restart the section says a key is stored.
    'assistant-keyring': async (data) => {
      // The keys go to the window once the program has drawn its start and holds the focus: on
      // a busy machine a key pressed at once can come before the window listens for it.
      need('the program shows its start', await waitFor(() => ui.emptyState() !== null));
      await driver('focus');
      await keys('ctrl+comma');
      const tab = () => all('.modal [role="tab"]').find((t) => t.textContent === 'ИИ Ассистент');
      need('Ctrl+, opens the settings with the assistant\'s section', await waitFor(() => tab() !== undefined));
      await clickOn(tab());
      const key = () => one('.ai-settings input[type="password"]');
      need('the section shows the profile\'s key field', await waitFor(() => key() !== null));
      if (data.phase === 'stored') {
        same('after a restart the key is stored', key().placeholder, 'ключ сохранён — введите новый, чтобы заменить');
        same('the field itself stays empty', key().value, '');
        return;
      }
      same('no key is stored yet', key().placeholder, 'sk-…');
      // «Выбрать…» fetches the server's models and shows them in a menu below it, and says so.
      const choose = () => all('.ai-settings button').find((b) => b.textContent === 'Выбрать…');
      need('the model field offers «Выбрать…»', choose() !== undefined);
      await clickOn(choose());
      const models = () => all('.popover [role="menuitem"]');
      check('the fetched models are shown in a menu', await waitFor(() => models().length > 0),
        one('.ai-status')?.textContent);
      check('the menu opens below the button', models().length > 0 &&
        one('.popover').getBoundingClientRect().top >= choose().getBoundingClientRect().bottom);
      same('the status says how many came', one('.ai-status')?.textContent, `Моделей на сервере: ${models().length} — выберите в списке`);
      await shot('assistant-models');
      await keys('Escape');
      need('Escape closes the menu', await waitFor(() => models().length === 0));
      await clickOn(key());
      await typeInto(key, data.key, 'the key field');
      const save = () => all('.ai-settings button').find((b) => b.textContent === 'Сохранить');
      need('the typed key alone allows saving', save()?.disabled === false);
      // The button stands below the profile's fields: the pane is turned down to it first, as a
      // person would, and the click waits until the pane has stopped moving, for it lands where
      // the button is drawn.
      const pane = () => one('.modal .ai-settings-body');
      const inSight = (element) => {
        const drawn = element.getBoundingClientRect();
        const shown = pane().getBoundingClientRect();
        return drawn.top >= shown.top && drawn.bottom <= Math.min(shown.bottom, window.innerHeight);
      };
      need('the pane turns down to Сохранить', await wheelUntil(pane(), 5, () => inSight(save())),
        JSON.stringify(save().getBoundingClientRect()));
      await settled(() => pane().scrollTop);
      need('Сохранить stays in sight', inSight(save()), JSON.stringify(save().getBoundingClientRect()));
      await clickOn(save());
      check('the section says the settings are saved', await waitFor(() => one('.ai-status')?.textContent === 'Сохранено'),
        one('.ai-status')?.textContent);
      // The status line has its own place above the fields' pane: in sight, covering none of them.
      const line = one('.ai-status')?.getBoundingClientRect();
      check('the status stays in sight above the fields', line !== undefined && line.bottom <= pane().getBoundingClientRect().top &&
        line.top >= one('.modal').getBoundingClientRect().top, JSON.stringify(line));
      same('the key field is empty again', key().value, '');
      check('the page keeps no key in its storage', !JSON.stringify({ ...localStorage }).includes(data.key));
    },

    // Figures: the frames while a long answer streams into the live bubble, beside those of a
    // plain column of blank boxes scrolled one step a frame on the same screen.
    'measure-stream': async (data) => {
      await documentShown('the document');
      const area = ui.area();
      const quiet = (await frameTimes(() => sleep(1000))).sort((a, b) => a - b);
      const refresh = quiet[Math.floor(quiet.length / 2)] || 1000 / 60;
      await keys('ctrl+j');
      const chip = () => all('.ai-chip').find((b) => b.textContent === 'Кратко о документе');
      need('the chat offers its presets', await waitFor(() => chip() !== undefined));
      const live = () => one('.ai-msg.assistant.live');
      const answered = () => live() === null && all('.ai-msg.assistant').length > 0;
      let started = 0;
      const stream = await frameTimes(async () => {
        await clickOn(chip());
        need('the answer starts to stream', await waitFor(() => live() !== null && live().textContent.length > 0));
        started = performance.now();
        need('the answer ends', await waitFor(answered, 120000));
      });
      const streamMs = performance.now() - started;
      const plain = plainColumn(area, slotWidth(0), ui.slot(0).getBoundingClientRect().height, 50);
      const column = await frameTimes(() => scrollEachFrame(plain, data.stepPx, data.steps));
      plain.remove();
      figures({
        refreshMs: refresh,
        deltas: data.deltas,
        streamMs,
        ...frameFigures('stream', stream, refresh),
        ...frameFigures('plainColumn', column, refresh),
      });
    },

    // The file named on the command line: in one tab, or, when it cannot be opened, its error.
    'launch-file': async (data) => {
      if (data.missing) {
        const text = `Файл не найден: ${data.missing}`;
        check('a launch file that cannot be opened shows its error',
          await waitFor(() => [...noticesSeen].some((n) => n.startsWith(text))), [...noticesSeen]);
        same('no tab opens for it', await shell.invoke('document_tabs', {}), []);
        return;
      }
      await documentShown('the file given at launch');
      const tabs = await shell.invoke('document_tabs', {});
      same('the file is open in one tab', tabs.map((tab) => tab.fileName), [data.fileName]);
      same('one document draws no tab strip', ui.tabs().length, 0);
    },

    // Figures: from the start of the page to the first page picture shown (the driver adds the
    // time from the process start).
    'measure-launch': async () => {
      await documentShown('the file given at launch');
      figures({ firstPictureEpochMs: Date.now(), firstPictureFromPageMs: performance.now() });
    },

    // Figures: the frames of scrolling a long document with the wheel, and, to tell the page
    // view's share from the machine's, of scrolling the page view and a plain column of blank
    // boxes of the same size by the same steps, one step a frame.
    'measure-scroll': async (data) => {
      await documentShown('the long document');
      const area = ui.area();
      const quiet = (await frameTimes(() => sleep(1000))).sort((a, b) => a - b);
      const refresh = quiet[Math.floor(quiet.length / 2)] || 1000 / 60;
      const wheel = await frameTimes(async () => {
        await wheelOver(area, 5, data.notches, { delay: data.notchDelayMs });
        await settled(() => area.scrollTop, 300);
      });
      const page = ui.pageNumber();
      check('the wheel scrolled far into the document', page > 10, page);
      area.scrollTop = 0;
      await waitFor(viewPictured);
      const view = await frameTimes(() => scrollEachFrame(area, data.stepPx, data.steps));
      const plain = plainColumn(area, slotWidth(0), ui.slot(0).getBoundingClientRect().height, data.pages);
      const column = await frameTimes(() => scrollEachFrame(plain, data.stepPx, data.steps));
      plain.remove();
      figures({
        refreshMs: refresh,
        pageReached: page,
        ...frameFigures('wheel', wheel, refresh),
        ...frameFigures('pageView', view, refresh),
        ...frameFigures('plainColumn', column, refresh),
      });
    },

    // Figures: from Enter in the word editor to the edited line shown anew and to the page's new
    // picture on the screen, the page's page_render plus the fetch of its picture alone, and
    // those with the frame that shows the fetched picture over the page, for each round of texts.
    'measure-word-edit': async (data) => {
      await documentShown('the document');
      const lines = [];
      const edits = [];
      const alone = [];
      const shownAlone = [];
      let word = data.word;
      for (const [round, text] of data.texts.entries()) {
        const edit = await editWord(0, word, text);
        lines.push(edit.line);
        edits.push(edit.picture);
        alone.push(await renderAndFetch(0, round));
        shownAlone.push(await renderFetchAndShow(0, round));
        word = text;
      }
      const mean = (values) => values.reduce((sum, v) => sum + v, 0) / Math.max(1, values.length);
      figures({
        enterToLineMs: mean(lines),
        enterToPictureMs: mean(edits),
        renderAndFetchMs: mean(alone),
        renderFetchAndShowMs: mean(shownAlone),
        rounds: edits.length,
      });
    },
  };

  const name = await shell.invoke('e2e_scenario', {});
  const data = await shell.invoke('e2e_data', {});
  slowness = data?.timeScale ?? 1;
  try {
    await scenarios[name](data ?? {});
  } catch (failure) {
    // The engine's stack leaves out the error's own text ("the driver did not answer …").
    check(`the scenario ${name} ran to its end`, false, `${failure} ${failure?.stack ?? ''}`);
  }
  // What the window showed when a check failed.
  if (!checks.every(Boolean)) await shot(`${name}-failed`).catch(() => undefined);
  await shell.invoke('e2e_finish', { report: JSON.stringify(checks), ok: checks.every(Boolean) });
})();

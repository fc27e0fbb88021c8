// The window's end-to-end checks, run by the test page inside the real window. The scenario
// comes from the test host (e2e_scenario); keys, typing and screenshots are asked of the driver
// (e2e_request). Every check is written to the console ("e2e: ok …" / "e2e: FAIL …"), and the
// protocol scenario ends with selftest_finish and the list of checks as its report.

const shell = window.velkoraShell;
const results = [];
let requests = 0;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (error) => ({ ok: false, error }),
  );
const show = (value) => (typeof value === 'string' ? value : JSON.stringify(value));

function check(name, ok, detail) {
  results.push({ name, ok: Boolean(ok), detail: detail === undefined ? '' : show(detail) });
  console.log(`e2e: ${ok ? 'ok' : 'FAIL'} ${name}${detail === undefined ? '' : ` — ${show(detail)}`}`);
}

function same(name, actual, expected) {
  const ok = JSON.stringify(actual) === JSON.stringify(expected);
  check(name, ok, ok ? undefined : `${show(actual)} instead of ${show(expected)}`);
}

// How many times longer than usual a wait may last: more in the sanitizer builds (the driver's
// time scale, handed over as the scenario's data).
let slowness = 1;

// Waits for a condition; the limit is only a safety net for slow machines.
async function waitFor(predicate, ms = 10000) {
  const end = Date.now() + ms * slowness;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await sleep(25);
  }
  return Boolean(await predicate());
}

// Asks the driver for "keys <xdotool keys>", "type <text>" or "shot <name>" and waits for it.
const driver = (what) => shell.invoke('e2e_request', { id: `r${++requests}`, what });
const dialog = () => shell.invoke('e2e_dialog', {});
// The dialog on the screen without its "shown" flag and its buttons' points, or null.
const box = async () => {
  const current = await dialog();
  if (current === null) return null;
  const { shown, at, ...rest } = current;
  return rest;
};
// Waits until a dialog is on the screen; being modal, it gets the keys sent to the window.
const dialogReady = () => waitFor(async () => (await dialog())?.shown === true);

const menuEvents = [];
const quietFor = async (ms, count) => {
  await sleep(ms);
  return menuEvents.length === count;
};

async function commandChecks() {
  same('a command answers its JSON', await shell.invoke('app_version', {}), '0.9.2');
  same('an async command answers', await shell.invoke('e2e_sleep', { ms: 1 }), null);
  const unknown = await settle(shell.invoke('no_such_command', {}));
  same('an unknown command rejects with the plain text', unknown, {
    ok: false,
    error: 'Command no_such_command not found',
  });
  const missing = await settle(shell.invoke('set_page', {}));
  same('a missing argument rejects with the shell text', missing.error,
    'invalid args `page` for command `set_page`: command set_page missing required key page');
  const refused = await settle(shell.invoke('open_url', { url: 'https://example.invalid/' }));
  check('a failing body rejects with its Russian text',
    !refused.ok && typeof refused.error === 'string' && refused.error.startsWith('Ссылка не открывается'),
    refused);
  const bytes = await settle(shell.invoke('open_url', new Uint8Array([1, 2, 3])));
  same('a byte payload reaches the argument reader', bytes.error,
    'invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC call used a bytes payload');
  same('the updater has no update on Linux', await shell.updater.check(), null);
}

async function fileChecks() {
  const chunk = await settle(import('./chunk.js'));
  check('a chunk imported on demand loads', chunk.ok && chunk.value.answer === 42, chunk.error);
  same('the style sheet applies', getComputedStyle(document.body).backgroundColor, 'rgb(250, 240, 230)');
  const styled = document.createElement('span');
  styled.setAttribute('style', 'color: rgb(1, 2, 3)');
  document.body.append(styled);
  same('inline styles apply', getComputedStyle(styled).color, 'rgb(1, 2, 3)');
  styled.remove();
  const script = await fetch('/chunk.js');
  same('scripts are served as JavaScript', script.headers.get('content-type'), 'text/javascript; charset=utf-8');
  const missing = await fetch('/assets/missing.js');
  same('a missing file answers 404', missing.status, 404);
}

async function pictureChecks() {
  const answer = await fetch('velkora://localhost/page/999/0/800?v=7');
  same('a page of no open document answers 404', answer.status, 404);
  same('its type is plain text', answer.headers.get('content-type'), 'text/plain; charset=utf-8');
  // A failure is never kept: the page asks again.
  same('its cache header', answer.headers.get('cache-control'), 'no-store');
  same('its text', await answer.text(), 'Документ закрыт');

  const path = await shell.invoke('e2e_sample_pdf', { folder: await shell.invoke('launch_selftest', {}) });
  const view = await shell.invoke('open_document', { path, password: null });
  same('the window title follows the opened document', await shell.invoke('e2e_window_title', {}), 'страница.pdf');
  const picture = await fetch(`velkora://localhost/page/${view.id}/1/800?v=${view.revision}`);
  same('a page picture answers 200', picture.status, 200);
  same('as a PNG', picture.headers.get('content-type'), 'image/png');
  const bitmap = await createImageBitmap(await picture.blob());
  same('drawn at the width asked', [bitmap.width, bitmap.height], [800, 565]);
  await shell.invoke('close_document', { id: view.id });
  same('the window title follows the last close', await shell.invoke('e2e_window_title', {}), 'Велкора');

  const many = await Promise.all(
    Array.from({ length: 50 }, (_, i) => fetch(`velkora://localhost/page/999/${i}/400`).then((r) => r.status)),
  );
  check('fifty picture requests at once are each answered', many.every((s) => s === 404), many);

  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.blockedURI));
  const load = (src) =>
    new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve('load');
      image.onerror = () => resolve('error');
      image.src = src;
    });
  await load('velkora://localhost/page/2/0/64');
  await load('https://example.invalid/picture.png');
  await waitFor(() => violations.some((uri) => uri.startsWith('https://example.invalid')));
  check('the policy lets velkora pictures through',
    !violations.some((uri) => uri.startsWith('velkora:')), violations);
  check('the policy blocks pictures of other origins',
    violations.some((uri) => uri.startsWith('https://example.invalid')), violations);
}

async function menuChecks() {
  same('the menu bar holds the menu data', await shell.invoke('e2e_menu_differences', {}), []);
}

async function keyChecks() {
  document.activeElement?.blur();
  for (const [keys, id] of [
    ['ctrl+o', 'open'],
    ['ctrl+equal', 'zoom-in'],
    ['ctrl+shift+bracketright', 'next-tab'],
    ['ctrl+Down', 'next-page'],
    ['ctrl+z', 'undo'],
  ]) {
    const before = menuEvents.length;
    await driver(`keys ${keys}`);
    await waitFor(() => menuEvents.length > before);
    same(`${keys} sends "menu" ${id}`, menuEvents.slice(before), [id]);
  }
  // No document is open: every item stays clickable, its keys with it; the page decides.
  const empty = menuEvents.length;
  await driver('keys ctrl+shift+s');
  await waitFor(() => menuEvents.length > empty);
  same('ctrl+shift+s sends "menu" save-as without a document', menuEvents.slice(empty), ['save-as']);

  const field = document.getElementById('field');
  field.value = '';
  field.focus();
  await sleep(100);
  await driver('type abc');
  // The keys are sent when the driver answers; the page can still be reading them.
  await waitFor(() => field.value === 'abc');
  same('typing reaches the focused field', field.value, 'abc');
  const before = menuEvents.length;
  await driver('keys ctrl+z');
  await waitFor(() => field.value === '');
  same('ctrl+z in a text field undoes the typing', field.value, '');
  await driver('keys ctrl+shift+z');
  await waitFor(() => field.value === 'abc');
  same('ctrl+shift+z in a text field redoes it', field.value, 'abc');
  await driver('keys ctrl+a');
  await waitFor(() => field.selectionStart === 0 && field.selectionEnd === field.value.length);
  same('ctrl+a in a text field selects its text', [field.selectionStart, field.selectionEnd], [0, field.value.length]);
  check('the field keeps ctrl+z and ctrl+a from the menu', await quietFor(300, before), menuEvents.slice(before));
  field.blur();
}

async function themeChecks() {
  const only = (id) => ({ 'theme-system': id === 'theme-system', 'theme-light': id === 'theme-light', 'theme-dark': id === 'theme-dark' });
  same('only "Как в системе" is checked at start', await shell.invoke('e2e_check_marks', {}), only('theme-system'));
  const before = menuEvents.length;
  await shell.invoke('set_theme', { theme: 'dark' });
  await waitFor(async () => JSON.stringify(await shell.invoke('e2e_check_marks', {})) === JSON.stringify(only('theme-dark')));
  same('set_theme checks the dark item', await shell.invoke('e2e_check_marks', {}), only('theme-dark'));
  check('set_theme sends no menu event', await quietFor(300, before), menuEvents.slice(before));
  await waitFor(() => matchMedia('(prefers-color-scheme: dark)').matches);
  check('the dark theme reaches the page', matchMedia('(prefers-color-scheme: dark)').matches);
  await shell.invoke('set_theme', { theme: 'system' });
  await waitFor(async () => (await shell.invoke('e2e_check_marks', {}))['theme-system']);
  same('set_theme system checks it again', await shell.invoke('e2e_check_marks', {}), only('theme-system'));

  const clicked = menuEvents.length;
  await shell.invoke('e2e_activate_menu', { caption: 'Тёмная' });
  await waitFor(() => menuEvents.length > clicked);
  same('a click on "Тёмная" sends theme-dark', menuEvents.slice(clicked), ['theme-dark']);
  await shell.invoke('set_theme', { theme: 'system' });

  const field = document.getElementById('field');
  field.value = 'hello';
  field.focus();
  field.setSelectionRange(0, 0);
  await shell.invoke('e2e_activate_menu', { caption: 'Выделить всё' });
  await waitFor(() => field.selectionEnd === 5);
  same('"Выделить всё" selects in the focused field', [field.selectionStart, field.selectionEnd], [0, 5]);
  field.blur();
}

async function threadChecks() {
  let held = false;
  const id = await shell.listen('e2e-held', () => {
    held = true;
  });
  const hold = shell.invoke('e2e_hold_documents', { ms: 400 });
  await waitFor(() => held);
  // The synchronous command waits on the main thread for the lock that the worker holds while
  // it sends its event, title and reply: none of these may wait for the main thread.
  const unsaved = await settle(shell.invoke('unsaved_documents', {}));
  const released = await settle(hold);
  check('a worker holding the documents lock reaches the page', held && unsaved.ok && released.value === 'released',
    { held, unsaved, released });
  same('a title set by a worker reaches the window', await shell.invoke('e2e_window_title', {}), 'Велкора — удержание');
  shell.unlisten(id);
}

async function navigationChecks() {
  const here = location.href;
  for (const target of ['velkora://localhost/page/1/0/64', 'https://example.invalid/', 'file:///etc/hostname']) {
    location.href = target;
    await sleep(300);
    same(`navigation to ${target} is refused`, location.href, here);
  }
  same('window.open opens nothing', window.open('velkora-ui://localhost/index.html'), null);

  let loaded = false;
  const listener = (event) => {
    if (event.data === 'foreign-frame-loaded') loaded = true;
  };
  window.addEventListener('message', listener);
  const frame = document.createElement('iframe');
  frame.src = 'velkora-foreign://localhost/foreign.html?frame';
  document.body.append(frame);
  await sleep(800);
  check('a frame of another origin does not load', !loaded);
  frame.remove();
  window.removeEventListener('message', listener);
  same('commands still answer after the refusals', await shell.invoke('app_version', {}), '0.9.2');
}

function foreignChecks() {
  const text = new URLSearchParams(location.search).get('foreign');
  const result = text ? JSON.parse(text) : {};
  same('a page of another origin gets no bridge', result.bridge, 'undefined');
  same('its calls are refused', result.answer,
    JSON.stringify({ err: 'Вызов отклонён: страница не принадлежит интерфейсу программы' }));
}

async function dialogChecks(folder) {
  const ask = shell.confirm('Удалить страницы?', { title: 'Вопрос', okLabel: 'Да', cancelLabel: 'Нет' });
  await dialogReady();
  same('confirm shows a native question', await box(), { text: 'Удалить страницы?', buttons: ['Нет', 'Да'], title: 'Вопрос' });
  await driver('keys Escape');
  same('Escape answers false', await ask, false);

  const yes = shell.confirm('Продолжить?', {});
  await dialogReady();
  await driver('keys Return');
  same('Enter answers true', await yes, true);

  const page = window.confirm('Точно?');
  check("the page's confirm answers with a promise", page instanceof Promise);
  await waitFor(async () => (await dialog()) !== null);
  await shell.invoke('e2e_answer_dialog', { button: 'OK' });
  same("the page's confirm resolves to the answer", await page, true);

  const alerted = window.alert('Готово');
  same("the page's alert does not block", alerted, undefined);
  await waitFor(async () => (await dialog())?.text === 'Готово');
  same("the page's alert is a native message", (await dialog())?.text, 'Готово');
  await shell.invoke('e2e_answer_dialog', { button: 'OK' });
  await waitFor(async () => (await dialog()) === null);

  const saving = shell.dialog.save({ title: 'Сохранить как', defaultPath: `${folder}/итог.pdf` });
  await dialogReady();
  same('the save dialog is a file chooser in the suggested folder with the suggested name', await box(),
    { file: true, folder, location: 'итог.pdf', title: 'Сохранить как' });
  await driver('keys Return');
  same('the save dialog answers the suggested path', await saving, `${folder}/итог.pdf`);

  const opening = shell.dialog.open({ title: 'Открыть', filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  await dialogReady();
  await driver('keys Escape');
  same('a cancelled open dialog answers null', await opening, null);
}

async function protocol() {
  if (!location.search.includes('foreign=')) {
    location.href = 'velkora-foreign://localhost/foreign.html';
    return;
  }
  foreignChecks();
  await commandChecks();
  await fileChecks();
  await pictureChecks();
  await menuChecks();
  await keyChecks();
  await themeChecks();
  await threadChecks();
  await navigationChecks();
  await dialogChecks(await shell.invoke('launch_selftest', {}));
  document.getElementById('status').textContent = `Проверок: ${results.length}, сбоев: ${results.filter((r) => !r.ok).length}`;
  await driver('shot protocol');
  await shell.invoke('selftest_finish', { report: JSON.stringify(results), ok: results.every((r) => r.ok) });
}

// Closing with an unsaved document asks; "Отмена" keeps the window, "Закрыть" ends the run
// although a command is still running.
async function closeUnsaved() {
  shell.invoke('e2e_sleep', { ms: 60000 });
  await shell.invoke('e2e_add_unsaved', { name: 'черновик.pdf' });
  await shell.invoke('e2e_close_window', {});
  await dialogReady();
  same('closing with unsaved documents asks', await box(), {
    text: 'Закрыть Велкору без сохранения? Не сохранены: «черновик.pdf»',
    buttons: ['Отмена', 'Закрыть'],
    title: 'Велкора',
  });
  await driver('shot close-unsaved-question');
  await driver('keys Escape');
  await waitFor(async () => (await dialog()) === null);
  same('"Отмена" keeps the window', await shell.invoke('app_version', {}), '0.9.2');
  await shell.invoke('e2e_close_window', {});
  await waitFor(async () => (await dialog()) !== null);
  console.log('e2e: closing');
  await shell.invoke('e2e_answer_dialog', { button: 'Закрыть' });
}

// Closing with nothing unsaved ends the run at once, also while a command is running.
async function closeClean() {
  shell.invoke('e2e_sleep', { ms: 60000 });
  console.log('e2e: closing');
  await shell.invoke('e2e_close_window', {});
}

// Files dragged from another window reach the page as the shell's drag events, with their
// paths and the pointer in page pixels; a drag that leaves again ends with "leave".
async function drop() {
  const events = [];
  for (const name of ['shell:drag-enter', 'shell:drag-over', 'shell:drag-drop', 'shell:drag-leave']) {
    await shell.listen(name, (payload) => events.push([name.slice(11), payload]));
  }
  const path = `${await shell.invoke('launch_selftest', {})}/перетащить.pdf`;
  const [x, y] = await shell.invoke('e2e_drag_source', { path });
  // On a busy machine the source window can still be on its way to the screen, the moves of a
  // drag reach the window as one when its source is slow, and a pointer that comes and goes
  // before the window's first answer is never heard: the drag starts once the source is shown,
  // moves again once the page has heard it enter, and turns once the page has heard it move.
  await driver('xdotool search --sync --onlyvisible --name ^Источник$');
  const heard = (wanted) => waitFor(() => events.some(([name]) => name === wanted));
  const holdOverPage = async () => {
    await driver(`drag-hold ${x} ${y} 400 300`);
    await heard('enter');
    await driver('xdotool mousemove 400 290 sleep 0.1 mousemove 400 300');
    await heard('over');
  };
  await holdOverPage();
  await driver('release');
  await waitFor(() => events.some(([name]) => name === 'drop'));
  const names = events.map(([name]) => name);
  check('a drag starts with "enter"', names[0] === 'enter', names);
  check('it moves with "over"', names.includes('over'), names);
  const dropped = events.find(([name]) => name === 'drop');
  same('the drop carries the path', dropped?.[1].paths, [path]);
  check('and the pointer in the page', dropped && dropped[1].position.x === 400 &&
    dropped[1].position.y > 250 && dropped[1].position.y < 300, dropped?.[1].position);
  check('a drop is not followed by "leave"', names.at(-1) === 'drop', names);

  events.length = 0;
  await holdOverPage();
  await driver(`release 400 300 ${x} ${y}`);
  await waitFor(() => events.some(([name]) => name === 'leave'));
  const away = events.map(([name]) => name);
  check('a drag that leaves ends with "leave" and drops nothing', away.at(-1) === 'leave' && !away.includes('drop'), away);
  check('the page is still shown', location.href.startsWith('velkora-ui://localhost/'), location.href);
  await shell.invoke('selftest_finish', { report: JSON.stringify(results), ok: results.every((r) => r.ok) });
}

const scenarios = {
  drop,
  protocol,
  'close-unsaved': closeUnsaved,
  'close-clean': closeClean,
  fail: () => shell.invoke('selftest_finish', { report: 'сбой', ok: false }),
  'storage-write': async () => {
    localStorage.setItem('e2e.persist', 'сохранено');
    await shell.invoke('e2e_close_window', {});
  },
  'storage-read': () =>
    shell.invoke('selftest_finish', { report: String(localStorage.getItem('e2e.persist')), ok: true }),
};

async function main() {
  await shell.listen('menu', (id) => menuEvents.push(id));
  slowness = (await shell.invoke('e2e_data', {}))?.timeScale ?? 1;
  const name = await shell.invoke('e2e_scenario', {});
  const run = scenarios[name];
  if (!run) {
    console.log(`e2e: FAIL unknown scenario ${name}`);
    await shell.invoke('selftest_finish', { report: 'unknown scenario', ok: false });
    return;
  }
  try {
    await run();
  } catch (error) {
    // The engine's stack leaves out the error's own text.
    check('the scenario ran to its end', false, `${error} ${error?.stack ?? ''}`);
    await shell.invoke('selftest_finish', { report: JSON.stringify(results), ok: false });
  }
}

main();

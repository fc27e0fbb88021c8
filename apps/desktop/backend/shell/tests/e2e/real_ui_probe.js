// Run by the window's test host in the program's own interface: waits until the interface has
// drawn itself, has the driver take a screenshot of the window and ends the run.
(async () => {
  const shell = window.velkoraShell;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const checks = [];
  const check = (name, ok, detail) => {
    checks.push(ok);
    console.log(`e2e: ${ok ? 'ok' : 'FAIL'} ${name}${detail === undefined ? '' : ` — ${detail}`}`);
  };
  const root = document.getElementById('root');
  const end = Date.now() + 20000;
  while (Date.now() < end && !(root && root.textContent.trim())) await sleep(50);
  check('the interface draws itself', Boolean(root && root.textContent.trim()));
  check('the entry page has its title', document.title === 'Велкора — ИИ редактор PDF', document.title);
  check('the style sheet applies', getComputedStyle(document.body).margin === '0px',
    getComputedStyle(document.body).margin);
  await sleep(500);
  await shell.invoke('e2e_request', { id: 'shot', what: 'shot real-ui' });
  await shell.invoke('e2e_finish', { report: JSON.stringify(checks), ok: checks.every(Boolean) });
})();

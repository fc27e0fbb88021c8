#!/usr/bin/env node
// Checks the interface's build before the window embeds it: exactly the entry page, one script
// bundle, one style sheet and one chunk loaded on demand; an entry page that loads the bundle
// and the sheet and runs no script of its own (the window's policy forbids inline scripts);
// and no test code in the product.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const dist = process.argv[2];
if (!dist) {
  console.error('usage: check-dist.mjs DIST_DIR');
  process.exit(2);
}

const problems = [];
const files = [];
(function walk(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else files.push(relative(dist, path));
  }
})(dist);

const scripts = files.filter((f) => /^assets\/[\w-]+\.js$/.test(f));
const sheets = files.filter((f) => /^assets\/[\w-]+\.css$/.test(f));
const bundles = scripts.filter((f) => f.startsWith('assets/index-'));
const chunks = scripts.filter((f) => !f.startsWith('assets/index-'));
const known = new Set(['index.html', ...scripts, ...sheets]);

if (files.length !== 4) problems.push(`expected 4 files, found ${files.length}: ${files.join(', ')}`);
for (const f of files) if (!known.has(f)) problems.push(`unexpected file ${f}`);
if (bundles.length !== 1) problems.push(`expected one script bundle, found ${bundles.length}`);
if (chunks.length !== 1) problems.push(`expected one chunk loaded on demand, found ${chunks.length}`);
if (sheets.length !== 1) problems.push(`expected one style sheet, found ${sheets.length}`);

if (files.includes('index.html') && bundles.length === 1 && sheets.length === 1) {
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const scriptTags = [...html.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)];
  if (scriptTags.length !== 1) problems.push(`the entry page has ${scriptTags.length} script elements`);
  for (const [tag, body] of scriptTags) {
    if (body.trim() !== '') problems.push('the entry page has an inline script');
    if (!tag.includes(`src="/${bundles[0]}"`) || !tag.includes('type="module"')) {
      problems.push(`the entry page does not load /${bundles[0]} as a module`);
    }
  }
  if (!html.includes(`href="/${sheets[0]}"`)) problems.push(`the entry page does not load /${sheets[0]}`);
  if (/<style\b/.test(html)) problems.push('the entry page has an inline style sheet');
  if (!/<html lang="ru">/.test(html)) problems.push('the entry page is not marked Russian');

  const bundle = readFileSync(join(dist, bundles[0]), 'utf8');
  if (chunks.length === 1 && !bundle.includes(chunks[0].replace('assets/', ''))) {
    problems.push(`the bundle does not load ${chunks[0]}`);
  }
  for (const marker of ['__mockSetup', 'MockBackend', '__mock/']) {
    if (bundle.includes(marker)) problems.push(`test code (${marker}) in the product bundle`);
  }
}

if (problems.length > 0) {
  console.error(`check-dist: ${dist}:\n  ${problems.join('\n  ')}`);
  process.exit(1);
}

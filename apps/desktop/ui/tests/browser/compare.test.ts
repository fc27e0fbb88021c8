/**
 * A comparison of two PDF files in a real browser against the mock back end, started as the
 * command line starts one: the panes and their splitter, the bands of the gutter at device
 * pixel ratios 1 and 2, a click on a band, scrolling in step along the anchors, and a selected
 * change brought to a third of both panes.
 */
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { CompareAnchor } from '../../src/commands/records';
import { makeChange, makePlace, makeResult, makeSpan, makeStats } from '../mock/comparison';
import { openPage, screenshotPath, servePageForTests } from './harness';

const served = servePageForTests();

const A4_HEIGHT_PT = 841.89;
/** The line of words that the mock puts on every page. */
const WORD_Y = 720;

const on = (page: number, wordId: number) => makeSpan(0, 1, makePlace(page, WORD_Y), makePlace(page, WORD_Y), [[page, wordId]]);
const anchor = (pageA: number, pageB: number): CompareAnchor => ({ a: makePlace(pageA, WORD_Y), b: makePlace(pageB, WORD_Y) });

// A replacement from page 2 of A to page 3 of B, a deletion on page 4 of A, an insertion on page
// 5 of B; the anchors put each page of A one page further down in B.
const RESULT = makeResult(
  [makeChange(0, 'replace', { a: on(1, 1), b: on(2, 1) }), makeChange(1, 'delete', { a: on(3, 2) }), makeChange(2, 'insert', { b: on(4, 0) })],
  { anchors: [anchor(1, 2), anchor(3, 4), anchor(5, 5)], summary: makeStats({ replaced: 1, deleted: 1, inserted: 1 }) },
);

async function openComparison(deviceScaleFactor = 1) {
  const opened = await openPage(served.browser(), served.url(), {
    deviceScaleFactor,
    mock: {
      files: { '/d/v1.pdf': { pageCount: 6 }, '/d/v2.pdf': { pageCount: 6 } },
      answers: { launch_compare: ['/d/v1.pdf', '/d/v2.pdf'] },
      comparison: { result: RESULT, doneAfterMs: 50 },
    },
  });
  const { page } = opened;
  await page.waitForSelector('.compare .cmp-pane:nth-of-type(1) img.page');
  await page.waitForFunction(() => document.querySelectorAll('.compare img.page').length >= 2 && !document.querySelector('.cmp-overlay'));
  await page.waitForSelector('.change');
  return opened;
}

/** Pane metrics and where the words of `spots` ([pane, page]) stand in each pane's content. */
const panes = (page: Page, spots: Array<[number, number]> = []) =>
  page.evaluate(
    ({ spots, heightPt, wordY }) => {
      const areas = [...document.querySelectorAll<HTMLElement>('.compare .page-area')];
      const place = ([pane, pageIndex]: [number, number]) => {
        const area = areas[pane];
        const slot = area.querySelector<HTMLElement>(`.page-slot[data-page="${pageIndex}"]`)!.getBoundingClientRect();
        const top = slot.top - area.getBoundingClientRect().top + area.scrollTop;
        return top + (heightPt - wordY) * (slot.height / heightPt);
      };
      return {
        widths: [...document.querySelectorAll<HTMLElement>('.compare .cmp-pane')].map((p) => p.getBoundingClientRect().width),
        scrollTops: areas.map((a) => a.scrollTop),
        heights: areas.map((a) => a.clientHeight),
        places: spots.map(place),
      };
    },
    { spots, heightPt: A4_HEIGHT_PT, wordY: WORD_Y },
  );

/** The runs of painted pixels down one column of the gutter, in CSS pixels, with the colour at each run's middle. */
const gutterRuns = (page: Page, x: number) =>
  page.evaluate((x) => {
    const canvas = document.querySelector<HTMLCanvasElement>('.compare canvas.gutter')!;
    const ratio = canvas.width / 28;
    const data = canvas.getContext('2d')!.getImageData(Math.floor(x * ratio), 0, 1, canvas.height).data;
    const runs: Array<{ top: number; bottom: number; rgba: number[] }> = [];
    let start = -1;
    for (let y = 0; y <= canvas.height; y += 1) {
      const painted = y < canvas.height && data[y * 4 + 3] > 0;
      if (painted && start < 0) start = y;
      if (!painted && start >= 0) {
        const mid = Math.floor((start + y) / 2) * 4;
        runs.push({ top: start / ratio, bottom: y / ratio, rgba: [...data.slice(mid, mid + 4)] });
        start = -1;
      }
    }
    return { ratio, width: canvas.width, cssHeight: canvas.getBoundingClientRect().height, runs };
  }, x);

describe('a comparison of two PDF files', () => {
  it('lays out two panes of at least 320 px with the changed words marked, and holds the splitter between its bounds', async () => {
    const { page, problems, context } = await openComparison();
    const view = await page.evaluate(() => document.querySelector('.compare')!.clientWidth);
    const splitter = page.locator('.compare .splitter');
    expect(await splitter.getAttribute('aria-valuemin')).toBe('320');
    expect(Number(await splitter.getAttribute('aria-valuemax'))).toBe(Math.max(320, view - 28 - 320));
    await page.screenshot({ path: screenshotPath('compare-two-pdf.png') });
    const start = await panes(page);
    expect(start.widths[0]).toBeCloseTo((view - 28) / 2, 0);
    // The replacement's word on page 2 of A carries its marks, by the id recorded at extraction.
    const marked = page.locator('.compare .cmp-pane').first().locator('.page-slot[data-page="1"] .word.mark');
    await marked.first().waitFor();
    expect(await marked.evaluateAll((els) => els.map((e) => [e.getAttribute('data-id'), e.className]))).toEqual([
      ['1', 'word editable mark rep'],
    ]);
    const box = (await splitter.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x - 1000, box.y + 200);
    expect((await panes(page)).widths[0]).toBe(320);
    await page.mouse.move(box.x + 2000, box.y + 200);
    await page.mouse.up();
    const widest = await panes(page);
    expect(widest.widths[0]).toBe(Math.max(320, view - 28 - 320));
    expect(widest.widths[1]).toBeGreaterThanOrEqual(320);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it.each([1, 2])('draws the band of a replacement in its colour at device pixel ratio %i, and a click within 2 px selects it', async (ratio) => {
    const { page, problems, context } = await openComparison(ratio);
    const column = await gutterRuns(page, 0.5);
    expect(column.width).toBe(28 * ratio);
    // Only the replacement's band reaches the left edge within the view: it starts at its word in A.
    expect(column.runs).toHaveLength(1);
    const [band] = column.runs;
    const [start] = (await panes(page, [[0, 1]])).places;
    expect(band.top).toBeCloseTo(start, -0.5);
    const [r, g, b, a] = band.rgba;
    expect([Math.abs(r - 214) <= 3, Math.abs(g - 140) <= 3, b <= 3, Math.abs(a - 0.38 * 255) <= 2]).toEqual([true, true, true, true]);

    const canvas = (await page.locator('.compare canvas.gutter').boundingBox())!;
    // A click counts by its height alone; the middle of the gutter keeps clear of the splitter.
    await page.mouse.click(canvas.x + 14, canvas.y + start - 3);
    await page.waitForTimeout(100);
    expect(await page.locator('.change.current').count()).toBe(0);
    await page.mouse.click(canvas.x + 14, canvas.y + start - 1.5);
    await page.waitForSelector('.change.current');
    expect(await page.locator('.cmp-count').first().textContent()).toBe('1 из 3');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('moves the bands with the words when the splitter widens pane A, with no scroll', async () => {
    const { page, problems, context } = await openComparison();
    const bandTop = async () => (await gutterRuns(page, 0.5)).runs[0]?.top;
    const wordTop = async () => (await panes(page, [[0, 1]])).places[0];
    await expect.poll(async () => Math.abs((await bandTop())! - (await wordTop())), { timeout: 5000 }).toBeLessThan(1.5);
    const before = await wordTop();
    const box = (await page.locator('.compare .splitter').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + 150, box.y + 200, { steps: 4 });
    await page.mouse.up();
    // Pane A fits its pages to the wider width (as wide as pane B lets it): its word moves down,
    // and its band with it.
    await expect.poll(wordTop, { timeout: 5000 }).toBeGreaterThan(before + 5);
    await expect.poll(async () => Math.abs((await bandTop())! - (await wordTop())), { timeout: 5000 }).toBeLessThan(1.5);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('scrolls pane B along the anchors when pane A leads, and only the leading pane drives', async () => {
    const { page, problems, context } = await openComparison();
    const areas = page.locator('.compare .page-area');
    const boxA = (await areas.nth(0).boundingBox())!;
    const boxB = (await areas.nth(1).boundingBox())!;
    await page.mouse.move(boxA.x + 100, boxA.y + 100);
    for (let turn = 0; turn < 6; turn += 1) await page.mouse.wheel(0, 170);
    await page.waitForFunction(() => document.querySelectorAll<HTMLElement>('.compare .page-area')[1].scrollTop > 0);
    await page.waitForTimeout(300);
    // B kept up with every turn: one more scroll event of A, where it stands, moves B no further.
    const followed = await panes(page);
    await areas.nth(0).evaluate((el) => el.dispatchEvent(new Event('scroll')));
    await page.waitForTimeout(100);
    expect((await panes(page)).scrollTops[1]).toBeCloseTo(followed.scrollTops[1], 0);

    // A's reading line on the anchor of its page 4 puts B's on the anchor of its page 5.
    const before = await panes(page, [[0, 3], [1, 4]]);
    const [anchorA, anchorB] = before.places;
    await areas.nth(0).evaluate((el, top) => (el.scrollTop = top), anchorA - before.heights[0] / 3);
    await page.waitForTimeout(150);
    const after = await panes(page);
    expect(after.scrollTops[1]).toBeCloseTo(anchorB - before.heights[1] / 3, 0);

    // Pane B does not lead: scrolling it leaves A where it is, until the wheel turns over B.
    await areas.nth(1).evaluate((el) => (el.scrollTop = 40));
    await page.waitForTimeout(150);
    expect((await panes(page)).scrollTops[0]).toBeCloseTo(after.scrollTops[0], 0);
    await page.mouse.move(boxB.x + 100, boxB.y + 100);
    await page.mouse.wheel(0, 200);
    await page.waitForTimeout(200);
    expect((await panes(page)).scrollTops[0]).toBeLessThan(after.scrollTops[0]);
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('marks the word ids of extraction time, also after the words of the page have changed', async () => {
    const { page, problems, context } = await openComparison();
    const marked = page.locator('.compare .cmp-pane').first().locator('.page-slot[data-page="1"] .word.mark');
    await marked.first().waitFor();
    // Page 2 of v1.pdf reads "Страница 2 файла v1.pdf"; the replacement holds word 1, "2".
    expect(await marked.getAttribute('title')).toBe('2 — Helvetica');
    // The page loses its first word, so every later word moves down one id; a new recognition
    // count makes the pane fetch the words again.
    await page.evaluate(() => {
      const mock = window.__mock! as unknown as { files: Map<string, { words?: Record<number, unknown[]> }> };
      const words = ['2', 'файла', 'v1.pdf'].map((text, id) => ({
        id, text, x: 72 + id * 40, y: 720, w: 40, h: 12, editable: true, whyNot: null, font: 'Helvetica',
        ocr: false, covered: false, layer: false, angle: 0, style: null,
      }));
      mock.files.get('/d/v1.pdf')!.words = { 1: words };
      const status = window.__mock!.comparisons.get(1)!;
      window.__mock!.emit('compare-progress', { ...status, a: { ...status.a, ocrDone: 1 } });
    });
    await page.waitForFunction(() =>
      document.querySelector('.compare .cmp-pane .page-slot[data-page="1"] .word.mark')?.getAttribute('title') === 'файла — Helvetica',
    );
    expect(await marked.getAttribute('data-id')).toBe('1');
    expect(problems.errors).toEqual([]);
    await context.close();
  });

  it('puts a selected change one third of the way down both panes, a deletion at its mapped place in B', async () => {
    const { page, problems, context } = await openComparison();
    await page.locator('.change').nth(0).click();
    await page.waitForTimeout(150);
    let now = await panes(page, [[0, 1], [1, 2]]);
    expect(now.scrollTops[0]).toBeCloseTo(now.places[0] - now.heights[0] / 3, 0);
    expect(now.scrollTops[1]).toBeCloseTo(now.places[1] - now.heights[1] / 3, 0);

    await page.locator('.change').nth(1).click();
    await page.waitForTimeout(150);
    // The deletion stands on A's anchor of page 4, which B holds on its page 5.
    now = await panes(page, [[0, 3], [1, 4]]);
    expect(now.scrollTops[0]).toBeCloseTo(now.places[0] - now.heights[0] / 3, 0);
    expect(now.scrollTops[1]).toBeCloseTo(now.places[1] - now.heights[1] / 3, 0);
    expect(problems.errors).toEqual([]);
    await context.close();
  });
});

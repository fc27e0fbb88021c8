/** The document tab counts the words of the page that is current now, not of the one the view came with. */
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { MockBackend } from '../../tests/mock/backend';
import { makeWords } from '../../tests/mock/fixtures';
import { settle } from '../../tests/unit/root';
import { createApplication } from '../app/application';
import { createStores } from '../state';
import { DocumentFacts } from './DocumentFacts';

const wordCount = () => screen.getByText('Слов на странице').nextElementSibling?.textContent;

describe('the words of the page', () => {
  it('follow the current page as it changes by scrolling', async () => {
    new MockBackend({ '/d/акт.pdf': { pageCount: 3, words: { 0: makeWords('а б в'), 1: makeWords('г д е ж з'), 2: [] } } }).install();
    const app = createApplication(createStores());
    await app.flows.documents.open('/d/акт.pdf');
    const view = app.stores.documents.getState().activeView!;
    const { rerender } = render(<DocumentFacts doc={view} notice={null} />);
    await settle();
    expect(wordCount()).toBe('3');
    rerender(<DocumentFacts doc={{ ...view, page: 1 }} notice={null} />);
    await settle();
    expect(wordCount()).toBe('5');
    rerender(<DocumentFacts doc={{ ...view, page: 2 }} notice={null} />);
    await settle();
    expect(wordCount()).toBe('0');
  });
});

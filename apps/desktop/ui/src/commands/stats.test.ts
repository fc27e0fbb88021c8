import { beforeEach, describe, expect, it } from 'vitest';
import { recordCall, recordStall, takeCallSummary } from './stats';

beforeEach(() => {
  takeCallSummary();
});

describe('takeCallSummary', () => {
  it('reports nothing when nothing happened, also for the second of two summaries', () => {
    recordCall('refresh', 12);
    recordStall(150);
    takeCallSummary();
    expect(takeCallSummary()).toBe('подвисаний нет; вызовов нет');
  });

  it('writes stalls and the commands by total time, rounded', () => {
    recordStall(150.4);
    recordStall(300.6);
    recordCall('page_render', 10.2);
    recordCall('page_render', 30.7);
    recordCall('open_document', 900.5);
    expect(takeCallSummary()).toBe(
      'подвисаний 2, худшее 301 мс, всего 451 мс; ' +
        'open_document ×1 сред 901 макс 901; page_render ×2 сред 20 макс 31',
    );
  });

  it('lists the eight largest of nine commands; equal totals keep their first-recorded order', () => {
    for (let i = 1; i <= 9; i += 1) recordCall(`cmd_${i}`, i === 1 ? 1 : 100);
    const summary = takeCallSummary();
    const listed = summary.split('; ').slice(1).map((entry) => entry.split(' ')[0]);
    expect(listed).toEqual(['cmd_2', 'cmd_3', 'cmd_4', 'cmd_5', 'cmd_6', 'cmd_7', 'cmd_8', 'cmd_9']);
  });
});

/**
 * The self-test run ("--samoproverka"): the steps one after the other over the prepared
 * documents of the folder, then the report handed to the program, which stores it and ends with
 * the outcome. A step's failure ends only that step; a failure outside the steps (reading the
 * environment) ends the run without a report, and the window stays open.
 */
import type { AutomationHandle } from '../base/automation';
import { callCommand, type SelftestEnv } from '../commands';
import { assistantStep } from './assistantStep';
import { comparisonSteps } from './comparisonSteps';
import type { SelftestRun } from './context';
import { esclStep, printStep, saneStep } from './deviceSteps';
import { markdownStep, openStep, pagesStep, passwordStep, searchStep, startupStep, wordEditStep } from './documentSteps';
import { selftestPaths } from './paths';
import { ownerScansStep, scanSteps, variousFilesStep } from './recognitionSteps';
import { settingsOf } from './settings';
import { reportText } from './steps';

/** The steps in running order. */
const STEPS: ReadonlyArray<(run: SelftestRun) => Promise<void>> = [
  startupStep,
  openStep,
  searchStep,
  wordEditStep,
  pagesStep,
  markdownStep,
  passwordStep,
  printStep,
  scanSteps,
  ownerScansStep,
  variousFilesStep,
  assistantStep,
  esclStep,
  saneStep,
  comparisonSteps,
];

export async function startSelftest(folder: string, handle: () => AutomationHandle): Promise<void> {
  const paths = selftestPaths(folder);
  const env = await callCommand<SelftestEnv>('selftest_env');
  const run: SelftestRun = { paths, env, settings: settingsOf(env.config), handle, steps: [] };
  for (const step of STEPS) await step(run);
  const { report, ok } = reportText(env, run.steps);
  await callCommand('selftest_finish', { report, ok });
}

/** What every step of one self-test run reaches: the folder's paths, the settings, the root. */
import type { AutomationHandle } from '../base/automation';
import type { SelftestEnv } from '../commands';
import type { SelftestPaths } from './paths';
import type { SelftestSettings } from './settings';
import type { SelftestStep } from './steps';

export interface SelftestRun {
  paths: SelftestPaths;
  settings: SelftestSettings;
  env: SelftestEnv;
  /** The root's handle of the latest render. */
  handle: () => AutomationHandle;
  /** The steps run so far, in order. */
  steps: SelftestStep[];
}

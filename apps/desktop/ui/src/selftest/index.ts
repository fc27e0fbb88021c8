/** The unattended runners that launch switches start: the self-test ("--samoproverka") and the timing run ("--zamer"). */
export { startSelftest } from './selftest';
export { startTimingRun, type TimingProgress, type TimingSearch } from './timing';

export type * from './shell';
export type * from './documents';
export type * from './recognition';
export type * from './pages';
export type * from './editing';
export type * from './compare';
export type * from './scanning';
export type * from './assistant';

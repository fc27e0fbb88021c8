/**
 * The one pattern of the interface's state: each concern is a store, a reducer over typed
 * actions, handed to the page through its own context. Components read the slice they need
 * with `useSelect` and re-render only when that slice changes; flows hold the store itself and
 * read `getState()` whenever they need the state, also after an await, so nothing mirrors state
 * in a reference to dodge stale closures.
 */
import { createContext, useContext, useSyncExternalStore, type Provider } from 'react';

export type Reducer<S, A> = (state: S, action: A) => S;

export interface Store<S, A> {
  getState(): S;
  /** Runs the reducer; listeners hear of it only when the state changed. */
  dispatch(action: A): void;
  /** Answers the function that ends the subscription. */
  subscribe(listener: () => void): () => void;
}

export function createStore<S, A>(reducer: Reducer<S, A>, initial: S): Store<S, A> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    dispatch(action) {
      const next = reducer(state, action);
      if (Object.is(next, state)) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/**
 * A slice of a store's state, read again whenever the store changes. The selector must answer
 * a part of the state or a plain value, never a new object, or every change would look like one.
 */
export function useStoreSelect<S, A, T>(store: Store<S, A>, select: (state: S) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

/** One concern's store: how to make it, its context, and the hooks that read it. */
export interface StoreKind<S, A> {
  create(): Store<S, A>;
  Provider: Provider<Store<S, A> | null>;
  /** The store of the nearest provider. */
  useStore(): Store<S, A>;
  useSelect<T>(select: (state: S) => T): T;
}

/** Defines a concern's store; `initial` is called for every store made, so it may read storage. */
export function defineStore<S, A>(name: string, reducer: Reducer<S, A>, initial: () => S): StoreKind<S, A> {
  const context = createContext<Store<S, A> | null>(null);
  context.displayName = `${name} store`;
  const useStore = () => {
    const store = useContext(context);
    if (!store) throw new Error(`the ${name} store is not provided above this component`);
    return store;
  };
  return {
    create: () => createStore(reducer, initial()),
    Provider: context.Provider,
    useStore,
    useSelect: (select) => useStoreSelect(useStore(), select),
  };
}

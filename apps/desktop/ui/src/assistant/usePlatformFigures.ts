import { useEffect, useRef, useState } from 'react';
import { commands, type PlatformModels } from '../commands';

export interface PlatformFigures {
  balance: string | null;
  models: PlatformModels | null;
}

export interface PlatformFiguresOf {
  /** The shown profile's id, empty without one. */
  profile: string;
  platform: boolean;
  /** The open chat's number of items and whether its turn runs. */
  items: number;
  running: boolean;
  /** Raised after a platform model was chosen. */
  refresh: number;
}

/**
 * The balance and the model list of a platform profile, fetched again whenever the profile,
 * the chat's items or its running state change or a refresh is asked for; never while a turn
 * runs. Answers of an older refresh are dropped; a failed balance keeps the last one, a failed
 * model list clears it.
 */
export function usePlatformFigures({ profile, platform, items, running, refresh }: PlatformFiguresOf): PlatformFigures {
  const [balance, setBalance] = useState<string | null>(null);
  const [models, setModels] = useState<PlatformModels | null>(null);
  const newest = useRef(0);

  useEffect(() => {
    const request = ++newest.current;
    const current = () => request === newest.current;
    if (!profile || !platform) {
      setBalance(null);
      setModels(null);
      return;
    }
    if (running) return;
    commands
      .aiPlatformBalance(profile)
      .then((text) => current() && setBalance(text))
      .catch(() => undefined);
    commands
      .aiPlatformModels(profile)
      .then((list) => current() && setModels(list))
      .catch(() => current() && setModels(null));
  }, [profile, platform, items, running, refresh]);

  return { balance, models };
}

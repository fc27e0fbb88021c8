/**
 * A new assistant profile made from a preset: its name, address and context window, every other
 * field at its default. The settings form adds such profiles; the self-test makes its own so.
 */
import type { Profile } from '../commands';

export interface ProfilePreset {
  name: string;
  baseUrl: string;
  contextWindow: number;
}

export function presetProfile(preset: ProfilePreset, id: string): Profile {
  return {
    id,
    name: preset.name,
    baseUrl: preset.baseUrl,
    apiKey: '',
    model: '',
    temperature: null,
    topP: null,
    maxOutputTokens: null,
    reasoningEffort: null,
    contextWindow: preset.contextWindow,
    headers: [],
    systemPrompt: '',
    tools: 'auto',
    vision: false,
    stream: true,
    droppedParams: [],
    useMaxCompletionTokens: false,
    locked: [],
    managed: false,
    platform: false,
    modelPinned: false,
  };
}

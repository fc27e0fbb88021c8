import { memo } from 'react';
import { AssistantSettings } from '../../assistant/AssistantSettings';
import { SettingsWindow } from '../../dialogs/SettingsWindow';
import { UpdateDialog } from '../../dialogs/UpdateDialog';
import { assistantStore, dialogsStore, layoutStore, noticesStore } from '../../state';
import { runUpdateCheck } from '../useStartup';

/** The dialogs about the program itself: the settings window and, over every dialog, the update offer. */
export const ProgramDialogs = memo(function ProgramDialogs() {
  const section = dialogsStore.useSelect((s) => s.settingsSection);
  const update = dialogsStore.useSelect((s) => s.update);
  const build = dialogsStore.useSelect((s) => s.build);
  const theme = layoutStore.useSelect((s) => s.theme);
  const dialogs = dialogsStore.useStore();
  const layout = layoutStore.useStore();
  const notices = noticesStore.useStore();
  const assistant = assistantStore.useStore();
  return (
    <>
      <SettingsWindow
        open={section !== null}
        section={section ?? 'appearance'}
        onSection={(next) => dialogs.dispatch({ type: 'settingsShown', section: next })}
        onClose={() => dialogs.dispatch({ type: 'settingsShown', section: null })}
        theme={theme}
        onTheme={(choice) => layout.dispatch({ type: 'themeChosen', theme: choice })}
        onResetPanels={() => layout.dispatch({ type: 'panelsReset' })}
        build={build}
        onCheckUpdates={() => void runUpdateCheck({ dialogs, notices }, false)}
        assistant={<AssistantSettings onSaved={(settings) => assistant.dispatch({ type: 'settingsLoaded', settings })} />}
      />
      <UpdateDialog update={update} onClose={() => dialogs.dispatch({ type: 'updateDismissed' })} />
    </>
  );
});

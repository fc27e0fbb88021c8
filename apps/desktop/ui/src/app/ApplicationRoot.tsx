import { useState } from 'react';
import { Splitter } from '../widgets/Splitter';
import { createApplication } from './application';
import type { LaunchQuestions } from './launch';
import { bodyColumns, INSPECTOR_WIDTH, inspectorMinWidth, inspectorShownWidth, SIDEBAR_WIDTH } from '../base/panels';
import { CenterSection } from './sections/CenterSection';
import { DialogsSection } from './sections/DialogsSection';
import { InspectorSection } from './sections/InspectorSection';
import { SidebarSection } from './sections/SidebarSection';
import { TabsSection } from './sections/TabsSection';
import { ToolbarSection } from './sections/ToolbarSection';
import { createStores, StoresProvider } from '../state';
import { inspectorOn, sidebarOn, widthTab } from '../state/layout';
import { useStoreSelect } from '../state/store';
import { useDragDrop } from '../documents/useDragDrop';
import { usePageSizes, useStoreLinks } from './useStoreLinks';
import { useStartup } from './useStartup';
import { useEditorLeaving } from '../words/useWordEditing';

/**
 * The one component the page mounts. It makes the stores and the flows over them once, ties
 * the stores together (`useStoreLinks`), starts the launch work and the subscriptions
 * (`useStartup`), and lays out the toolbar, the tabs, the side panels around the page view, the
 * notices and the dialogs; each of those reads its own slices of the stores and gets the flows
 * it uses. `launch` holds the launch questions when the page asked them before mounting it.
 */
export function ApplicationRoot({ launch }: { launch?: LaunchQuestions } = {}) {
  const [app] = useState(() => createApplication(createStores()));
  const { stores, flows, actions } = app;
  useStoreLinks(stores);
  usePageSizes(stores, flows.navigation);
  useStartup(app, launch);
  useDragDrop(stores.layout, flows.documents.openAll);
  useEditorLeaving(stores.editing, flows.words);

  const { layout } = stores;
  const panels = useStoreSelect(layout, (s) => s.panels);
  const inspectorTab = useStoreSelect(layout, widthTab);
  const sidebarShown = useStoreSelect(layout, sidebarOn);
  const inspectorShown = useStoreSelect(layout, inspectorOn);
  const sidebarWidth = sidebarShown ? panels.sidebarWidth : null;
  const inspectorWidth = inspectorShown ? inspectorShownWidth(panels, inspectorTab) : null;

  return (
    <StoresProvider stores={stores}>
      <div className="app">
        <ToolbarSection
          actions={actions}
          documents={flows.documents}
          navigation={flows.navigation}
          comparisons={flows.comparisons}
        />
        <TabsSection documents={flows.documents} comparisons={flows.comparisons} />
        <div className="body" style={{ gridTemplateColumns: bodyColumns(sidebarWidth, inspectorWidth) }}>
          {sidebarWidth !== null && (
            <>
              <SidebarSection
                navigation={flows.navigation}
                pages={flows.pages}
                search={flows.search}
                redaction={flows.redaction}
                openSplit={actions.openSplit}
                comparisons={flows.comparisons}
              />
              <Splitter
                width={sidebarWidth}
                min={SIDEBAR_WIDTH.min}
                max={SIDEBAR_WIDTH.max}
                onWidth={(width) => layout.dispatch({ type: 'sidebarWidthSet', width })}
              />
            </>
          )}
          <CenterSection
            navigation={flows.navigation}
            words={flows.words}
            redaction={flows.redaction}
            search={flows.search}
            pages={flows.pages}
            comparisons={flows.comparisons}
            openDialog={actions.openDialog}
            openScan={actions.openScan}
          />
          {inspectorWidth !== null && (
            <>
              <Splitter
                width={inspectorWidth}
                min={inspectorMinWidth(inspectorTab)}
                max={INSPECTOR_WIDTH.max}
                anchoredRight
                onWidth={(width) => layout.dispatch({ type: 'inspectorWidthSet', width })}
              />
              <InspectorSection
                comparisons={flows.comparisons}
                words={flows.words}
                assistant={flows.assistant}
                openSettings={actions.openSettings}
              />
            </>
          )}
        </div>
        <DialogsSection assembly={flows.assembly} documents={flows.documents} comparisons={flows.comparisons} />
      </div>
    </StoresProvider>
  );
}

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ApplicationRoot } from './app/ApplicationRoot';
import { askLaunchQuestions } from './app/launch';
import './styles/index.css';

const root = document.getElementById('root');
if (root) {
  // Asked before the first render, which keeps the page busy for a while: the answers come
  // meanwhile, and the file given at launch is asked for as soon as the root starts.
  const launch = askLaunchQuestions();
  createRoot(root).render(
    <StrictMode>
      <ApplicationRoot launch={launch} />
    </StrictMode>,
  );
}

// A page of another origin in the main view: it gets no bridge, and the window refuses what it
// posts to the command channel. In a frame it only tells its parent that it loaded (it must not).
const report = async () => {
  const result = { bridge: typeof window.velkoraShell };
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velkora;
  result.channel = typeof channel;
  if (channel) {
    try {
      result.answer = await channel.postMessage(
        JSON.stringify({ kind: 'invoke', command: 'app_version', args: {} }),
      );
    } catch (error) {
      result.answer = `rejected: ${error}`;
    }
  }
  return result;
};

if (window.top !== window) {
  window.parent.postMessage('foreign-frame-loaded', '*');
} else {
  report().then((result) => {
    location.href = `velkora-ui://localhost/index.html?foreign=${encodeURIComponent(JSON.stringify(result))}`;
  });
}

// vorth-offline.js: playing offline. The service worker beside the page (vorth-sw.js) keeps its files
// after one visit; a new build comes with a new service worker, which reloads the page (or, during a
// session, says that the new version starts with the next load).

// `running()` whether a session runs; `message(text)` says something beside the picture.
export function keepOffline({ running, message }) {
  if (!('serviceWorker' in navigator)) return;
  const workers = navigator.serviceWorker;
  // A worker taking over brings a new build, except the very first one of this site, installed by this
  // page's own visit: it keeps the build the page was loaded with. A page loaded past an existing worker
  // (a forced reload) is not the first visit either.
  let firstWorker = workers.controller === null;
  workers.getRegistration().then((registration) => { if (registration && registration.active) firstWorker = false; },
                                 () => {});
  const registered = workers.register('vorth-sw.js');
  registered.catch((error) => console.warn('vorth: no offline copy: ' + error));
  workers.addEventListener('controllerchange', () => {
    if (firstWorker) { firstWorker = false; return; }
    if (running()) message('A new version of vorth is ready: it starts when the page is loaded again.');
    else location.reload();
  });
  // The browser looks for a new worker when a page loads; a tab left open looks again whenever it is
  // shown, so that it notices a new build without being reloaded.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) registered.then((registration) => registration.update()).catch(() => {});
  });
}

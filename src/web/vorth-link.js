// vorth-link.js: the page's line to the game's worker (vorth-worker.js): starts the worker, sends it
// messages, asks it questions that it answers (a message `ask` answered by `reply`), and hands every other
// message it sends to the page's receiver. Every kind of message, both ways, with its sender and its
// receiver, is in the table of docs/WEB.md ("The page and its worker"), which a test checks against the
// scripts.

// Starts the worker: `receive(message)` gets what it sends; `failed(text)` is told when its script (or
// one it loads) could not be loaded or run.
export function openLink(receive, failed) {
  const worker = new Worker('vorth-worker.js');
  const send = (message, transfer) => worker.postMessage(message, transfer || []);

  // A question for the worker: a promise of its answer, rejected with the error the worker could not
  // answer for.
  const replies = new Map();
  let asked = 0;
  const ask = (what, details) => new Promise((resolve, reject) => {
    replies.set(++asked, { resolve, reject });
    send({ type: 'ask', id: asked, what, ...details });
  });

  worker.onmessage = ({ data: message }) => {
    switch (message.type) {
      case 'reply': {
        const waiting = replies.get(message.id);
        replies.delete(message.id);
        if (!waiting) break;
        if ('error' in message) waiting.reject(new Error(message.error)); else waiting.resolve(message.value);
        break;
      }
      default: receive(message);
    }
  };
  // A page put in the back-forward cache (WebKit keeps it there on a reload or on leaving) lets its worker
  // go: kept frozen, the worker would keep its hold on the storage, and the page loaded next would wait on
  // it for ever. Shown from the cache again, the page loads afresh.
  addEventListener('pagehide', (event) => { if (event.persisted) worker.terminate(); });
  addEventListener('pageshow', (event) => { if (event.persisted) location.reload(); });
  worker.onerror = (event) => {
    event.preventDefault();
    failed(event.message || 'its worker (vorth-worker.js) could not be loaded');
  };
  return { send, ask };
}

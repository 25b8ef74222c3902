// The test toolbar extension's page script: reports clicks on elements with
// data-report to the extension, and answers the extension's "echo".
(() => {
    const handler = window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.quillmere;
    if (!handler) {
        return;
    }
    document.addEventListener("click", event => {
        const target = event.target.closest && event.target.closest("[data-report]");
        if (target) {
            handler.postMessage({name: "clicked", userInfo: {value: target.dataset.report, count: 2, ratio: 0.5, gone: null}});
        }
    });
    document.addEventListener("quillmere-message", event => {
        if (event.detail.name === "echo") {
            handler.postMessage({name: "echoed", userInfo: event.detail.userInfo});
        }
    });
})();

"use strict";
(function () {
  var ITEMS = 72;
  var CHOICES = ["کاملا غلط", "تقریبا غلط", "بیشتر درست است تا غلط", "اندکی درست", "تقریبا درست", "کاملا درست"];
  var parts = location.pathname.split("/");
  var token = parts[2] || "";
  var api = "/api/" + token + "/";
  var placeKey = "velora-item-" + token;
  var state = null;
  var current = 1;

  function $(id) { return document.getElementById(id); }
  function persian(n) {
    return String(n).replace(/[0-9]/g, function (d) { return "۰۱۲۳۴۵۶۷۸۹".charAt(+d); });
  }
  function show(id) {
    ["loading", "pinPage", "itemPage", "reviewPage", "donePage", "gonePage"].forEach(function (p) {
      $(p).hidden = p !== id;
    });
  }
  function call(method, action, body) {
    var options = { method: method, credentials: "same-origin", cache: "no-store", headers: {} };
    if (body !== undefined) {
      options.headers["Content-Type"] = "application/json";
      options.body = JSON.stringify(body);
    }
    return fetch(api + action, options).then(function (response) {
      return response.json().catch(function () { return {}; }).then(function (data) {
        return { status: response.status, data: data };
      });
    });
  }
  function gone(data) {
    if (data && data.ended === "finished") { show("donePage"); return; }
    if (data && data.ended === "locked") {
      $("goneTitle").textContent = "این پیوند قفل شد";
      $("goneText").textContent = "رمز چند بار نادرست وارد شد. برای ادامه به درمانگر بگویید.";
    }
    show("gonePage");
  }
  function offline() {
    return "پیام به کلینیک نرسید؛ اتصال به شبکه را بررسی کنید و دوباره بزنید.";
  }

  function buildGroups() {
    ["father", "mother"].forEach(function (parent) {
      var group = document.createElement("div");
      group.className = "choices";
      $(parent).appendChild(group);
      CHOICES.forEach(function (text, i) {
        var b = document.createElement("button");
        b.type = "button";
        b.id = parent + "-" + (i + 1);
        b.textContent = text;
        b.setAttribute("aria-pressed", "false");
        b.addEventListener("click", function () { choose(parent, i + 1); });
        group.appendChild(b);
      });
    });
  }

  function count(list) {
    return list.filter(function (a) { return a !== ""; }).length;
  }
  function showProgress() {
    var f = count(state.father), m = count(state.mother);
    $("progress").textContent = "پدر: " + persian(f) + " از " + persian(ITEMS) + "، مادر: " + persian(m) + " از " + persian(ITEMS);
    $("bar").style.width = ((f + m) * 100 / (2 * ITEMS)) + "%";
  }
  function showItem(n) {
    var moved = n !== current;
    current = Math.min(Math.max(n, 1), ITEMS);
    try { localStorage.setItem(placeKey, String(current)); } catch (e) { /* private mode: resume from the answers */ }
    $("itemNumber").textContent = "عبارت " + persian(current) + " از " + persian(ITEMS);
    $("statement").textContent = state.items[current - 1];
    ["father", "mother"].forEach(function (parent) {
      for (var v = 1; v <= 6; v++)
        $(parent + "-" + v).setAttribute("aria-pressed", state[parent][current - 1] === String(v) ? "true" : "false");
    });
    $("back").disabled = current === 1;
    $("itemError").textContent = "";
    showProgress();
    show("itemPage");
    if (moved) window.scrollTo(0, 0);
  }
  function choose(parent, value) {
    var item = current;
    var buttons = $(parent).querySelectorAll("button");
    buttons.forEach(function (b) { b.disabled = true; });
    call("POST", "answer", { parent: parent, item: item, value: value }).then(function (r) {
      buttons.forEach(function (b) { b.disabled = false; });
      if (r.status === 200) {
        state[parent][item - 1] = String(value);
        if (item === current) showItem(current);
      } else if (r.status === 410) {
        gone(r.data);
      } else if (r.status === 401) {
        show("pinPage");
      } else {
        $("itemError").textContent = "این پاسخ ذخیره نشد؛ دوباره بزنید.";
      }
    }, function () {
      buttons.forEach(function (b) { b.disabled = false; });
      $("itemError").textContent = offline();
    });
  }
  function review() {
    var f = ITEMS - count(state.father), m = ITEMS - count(state.mother);
    $("review").textContent = (f === 0 && m === 0)
      ? "به همه عبارت‌ها پاسخ داده‌اید."
      : "بی‌پاسخ مانده: پدر " + persian(f) + " عبارت، مادر " + persian(m) + " عبارت. اگر پدر یا مادری نداشته‌اید، ستون او را خالی بگذارید.";
    $("finishError").textContent = "";
    show("reviewPage");
  }
  function finish() {
    $("finish").disabled = true;
    call("POST", "finish", {}).then(function (r) {
      $("finish").disabled = false;
      if (r.status === 200 || (r.status === 410 && r.data.ended === "finished")) {
        try { localStorage.removeItem(placeKey); } catch (e) { /* nothing kept */ }
        show("donePage");
      } else if (r.status === 410) {
        gone(r.data);
      } else {
        $("finishError").textContent = "پایان به کلینیک نرسید؛ دوباره بزنید.";
      }
    }, function () {
      $("finish").disabled = false;
      $("finishError").textContent = offline();
    });
  }
  // Where a reload or a reopened tab goes on: the place kept on the device,
  // or else after the last item answered.
  function resumePlace() {
    var kept = 0;
    try { kept = parseInt(localStorage.getItem(placeKey), 10) || 0; } catch (e) { kept = 0; }
    if (kept >= 1 && kept <= ITEMS) return kept;
    var last = 0;
    for (var i = 0; i < ITEMS; i++)
      if (state.father[i] !== "" || state.mother[i] !== "") last = i + 1;
    if (last === 0) return 1;
    var both = state.father[last - 1] !== "" && state.mother[last - 1] !== "";
    return both && last < ITEMS ? last + 1 : last;
  }
  function load() {
    call("GET", "state").then(function (r) {
      if (r.status === 200) {
        state = r.data;
        $("greeting").textContent = state.firstName ? state.firstName + " عزیز، خوش آمدید" : "خوش آمدید";
        showItem(resumePlace());
      } else if (r.status === 401) {
        show("pinPage");
        $("pinBox").focus();
      } else if (r.status === 410) {
        gone(r.data);
      } else {
        show("gonePage");
      }
    }, function () {
      $("loading").textContent = offline();
    });
  }
  function sendPin(event) {
    event.preventDefault();
    var pin = $("pinBox").value.replace(/[۰-۹]/g, function (d) { return String("۰۱۲۳۴۵۶۷۸۹".indexOf(d)); })
                                 .replace(/[٠-٩]/g, function (d) { return String("٠١٢٣٤٥٦٧٨٩".indexOf(d)); });
    call("POST", "pin", { pin: pin }).then(function (r) {
      if (r.status === 200) {
        $("pinError").textContent = "";
        load();
      } else if (r.status === 410) {
        gone(r.data);
      } else if (r.data.error === "used") {
        $("pinError").textContent = "این پیوند روی دستگاه دیگری باز شده است.";
      } else {
        $("pinError").textContent = "رمز درست نیست؛ " + persian(r.data.left || 0) + " بار دیگر می‌توانید امتحان کنید.";
        $("pinBox").select();
      }
    }, function () {
      $("pinError").textContent = offline();
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    buildGroups();
    $("pinForm").addEventListener("submit", sendPin);
    $("next").addEventListener("click", function () {
      if (current === ITEMS) review(); else showItem(current + 1);
    });
    $("back").addEventListener("click", function () { showItem(current - 1); });
    $("reviewBack").addEventListener("click", function () { showItem(ITEMS); });
    $("finish").addEventListener("click", finish);
    load();
  });
})();

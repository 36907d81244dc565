"""The relay's page in headless Chromium, as a phone user meets it: add a computer, press 开机,
watch the wait end, reload, export and import the list. Run by tst_relaypage inside the lab's
"home" namespace with Debian's /usr/bin/python3 (python3-selenium); prints one line a step and
exits 0 when every step held.

page_browser.py URL MAC SN SHOTS_DIR WORK_DIR
"""

import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

URL, MAC, SN, SHOTS, WORK = sys.argv[1:6]
PHONE = (390, 844)
DESKTOP = (1280, 800)


def browser(language, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--hide-scrollbars", f"--lang={language}",
                     f"--window-size={PHONE[0]},{PHONE[1]}"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "intl.accept_languages": language,
        "download.default_directory": downloads,
        "download.prompt_for_download": False,
    })
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # The window's outer size differs from the page's: size the page itself.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": PHONE[0], "height": PHONE[1], "deviceScaleFactor": 1, "mobile": True})
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow",
                                                        "downloadPath": downloads})
    return driver


def step(text):
    print(text, flush=True)


def text_of(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector).text


def wait_for_text(driver, selector, wanted, seconds):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.2).until(
            lambda d: wanted in d.find_element(By.CSS_SELECTOR, selector).text)
    except TimeoutException:
        raise AssertionError(f"{selector}: {wanted!r} not shown within {seconds} s; "
                             f"shows {text_of(driver, selector)!r}")


def no_console_errors(driver):
    severe = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    assert not severe, f"console errors: {severe}"


def main():
    downloads = os.path.join(WORK, "downloads")
    os.makedirs(downloads, exist_ok=True)
    driver = browser("zh-CN", downloads)
    try:
        driver.get(URL)
        assert driver.title == "远程开机", driver.title
        assert driver.find_element(By.ID, "empty").is_displayed()
        step("page shown, list empty")

        # The MAC as a user may type it: lower case, colons; the list keeps its own form.
        driver.find_element(By.ID, "name").send_keys("书房电脑")
        driver.find_element(By.ID, "mac").send_keys(MAC.replace("-", ":").lower())
        driver.find_element(By.ID, "sn").send_keys(SN)
        driver.find_element(By.CSS_SELECTOR, "#add button[type=submit]").click()
        wait_for_text(driver, "#computers li .mac", MAC.upper(), 5)
        assert text_of(driver, "#computers li .name") == "书房电脑"
        step("computer added")

        # Asked at once after the add: the PC is down.
        wait_for_text(driver, "#computers li .status", "离线", 30)
        step("status 离线")

        driver.find_element(By.CSS_SELECTOR, "#computers li .wake").click()
        wait_for_text(driver, "#message", "开机指令发送成功!", 15)
        wait_for_text(driver, "#computers li .status", "正在等待开机…（", 5)
        driver.save_screenshot(os.path.join(SHOTS, "page-phone.png"))
        step("pressed: 开机指令发送成功!")
        # A change of the list while it waits: the wait goes on in the new row.
        driver.find_element(By.ID, "name").send_keys("其他电脑")
        driver.find_element(By.ID, "mac").send_keys("00-11-22-33-44-57")
        driver.find_element(By.ID, "sn").send_keys("OTHER1")
        driver.find_element(By.CSS_SELECTOR, "#add button[type=submit]").click()
        WebDriverWait(driver, 5).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, "#computers li")) == 2)
        time.sleep(1.5)
        wait_for_text(driver, "#computers li .status", "正在等待开机…（", 1)
        driver.find_elements(By.CSS_SELECTOR, "#computers li .delete")[1].click()
        driver.switch_to.alert.accept()
        WebDriverWait(driver, 5).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, "#computers li")) == 1)
        wait_for_text(driver, "#computers li .status", "正在等待开机…（", 2)
        step("the wait survives a change of the list")
        wait_for_text(driver, "#computers li .status", "已开机（用时 ", 60)
        step("status: " + text_of(driver, "#computers li .status"))

        driver.refresh()
        wait_for_text(driver, "#computers li .name", "书房电脑", 5)
        assert not driver.find_element(By.ID, "empty").is_displayed()
        wait_for_text(driver, "#computers li .status", "在线", 30)
        step("reloaded: list kept, status 在线")

        driver.find_element(By.ID, "export").click()
        exported = os.path.join(downloads, "computers.xml")
        deadline = time.time() + 10
        while not os.path.exists(exported) and time.time() < deadline:
            time.sleep(0.2)
        with open(exported, encoding="utf-8") as file:
            xml = file.read()
        assert xml.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<computers>\n'), xml
        assert f'<computer name="书房电脑" mac="{MAC.upper()}" sn="{SN}"/>' in xml, xml
        step("exported")

        driver.find_element(By.CSS_SELECTOR, "#computers li .delete").click()
        driver.switch_to.alert.accept()
        wait_for_text(driver, "#empty", "列表中还没有电脑", 5)
        # The exported file, and one as the desktop window writes it with a second computer and a
        # name already listed.
        desktop_file = os.path.join(WORK, "desktop.xml")
        with open(desktop_file, "w", encoding="utf-8") as file:
            file.write('<?xml version="1.0" encoding="UTF-8"?>\n<computers>\n'
                       f'    <computer name="书房电脑" mac="{MAC}" sn="{SN}"/>\n'
                       '    <computer name="客厅 &amp; &lt;NAS&gt;" mac="0011.2233.4455" sn=""/>\n'
                       '    <computer name="no sn attribute" mac="00-11-22-33-44-56"/>\n'
                       '</computers>\n')
        driver.find_element(By.ID, "import").send_keys(exported)
        wait_for_text(driver, "#message", "已导入 1 台电脑。", 5)
        driver.find_element(By.ID, "import").send_keys(desktop_file)
        WebDriverWait(driver, 5).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, "#computers li")) == 2)
        assert text_of(driver, "#message") == "已导入 1 台电脑。", text_of(driver, "#message")
        names = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#computers li .name")]
        macs = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#computers li .mac")]
        assert names == ["书房电脑", "客厅 & <NAS>"], names
        assert macs == [MAC.upper(), "00-11-22-33-44-55"], macs
        step("imported: " + ", ".join(names))

        driver.set_window_size(*DESKTOP)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": DESKTOP[0], "height": DESKTOP[1], "deviceScaleFactor": 1, "mobile": False})
        wait_for_text(driver, "#computers li .status", "在线", 30)
        driver.save_screenshot(os.path.join(SHOTS, "page-desktop.png"))
        no_console_errors(driver)
        step("no console errors")
    finally:
        driver.quit()

    english = browser("en-US", downloads)
    try:
        english.get(URL)
        wait_for_text(english, "h1", "Wake computers", 5)
        assert english.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en"
        no_console_errors(english)
        step("English when the browser asks for it")
    finally:
        english.quit()
    step("PAGE OK")


if __name__ == "__main__":
    main()

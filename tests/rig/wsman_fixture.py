#!/usr/bin/python3
"""WS-Management hosts on loopback for the Hyper-V tests.

wsman_fixture.py FOLDER CONFIG.json

Makes two self-signed certificates with openssl in FOLDER (trusted.pem, which tests name in
SSL_CERT_FILE, and untrusted.pem), starts one HTTPS server per host of the configuration
and prints "address:port" for each, in order, then "READY". Every request is logged to
FOLDER/requests.log, one line each: address, kind, detail. Ends when its input closes.

A host: address (127.0.0.2 or 127.0.0.3), user, password, language, version, namespace
(the virtualization namespace it serves, as "root/virtualization/v2"), machines
[{name, element, state}], and optionally "silent" (accepts and never answers) or
"untrusted" (serves the untrusted certificate).
"""

import base64
import html
import http.server
import json
import os
import re
import socket
import ssl
import subprocess
import sys
import threading
import uuid

WMI = "http://schemas.microsoft.com/wbem/wsman/1/wmi/"
CAPTIONS = {1031: "Virtueller Computer", 1034: "Maquina Virtual", 3082: "Maquina Virtual",
            1036: "Ordinateur Virtuel", 1040: "Macchina virtuale"}
ENVELOPE = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:n="http://schemas.xmlsoap.org/ws/2004/09/enumeration" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<s:Header/><s:Body>{}</s:Body></s:Envelope>')

LOG_LOCK = threading.Lock()


def make_certificate(folder, name):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj",
                    "/CN=wsman-" + name, "-addext",
                    "subjectAltName=IP:127.0.0.2,IP:127.0.0.3",
                    "-keyout", os.path.join(folder, name + ".key"),
                    "-out", os.path.join(folder, name + ".pem")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def element_text(body, name):
    found = re.search(r"<(?:\w+:)?%s\b[^>]*>(.*?)</(?:\w+:)?%s>" % (name, name), body, re.S)
    return html.unescape(found.group(1)) if found else None


def parse_wql(text):
    found = re.fullmatch(r"\s*select \* from (\w+)(?: where (.*))?\s*", text, re.I | re.S)
    if not found:
        return None, None
    conditions = {}
    if found.group(2):
        for part in re.split(r"\s+and\s+", found.group(2).strip(), flags=re.I):
            pair = re.fullmatch(r"(\w+)\s*=\s*'((?:[^'\\]|\\.)*)'", part)
            if not pair:
                return None, None
            conditions[pair.group(1)] = re.sub(r"\\(.)", r"\1", pair.group(2))
    return found.group(1), conditions


class Host:
    def __init__(self, config, folder):
        self.config = config
        self.folder = folder
        self.machines = config.get("machines", [])
        self.contexts = {}

    def namespaces(self):
        return {"root/cimv2", "root/default", self.config.get("namespace", "root/virtualization/v2")}

    def objects(self, namespace, cls):
        if cls == "Win32_OperatingSystem" and namespace == "root/cimv2":
            return [{"OSLanguage": str(self.config.get("language", 1033)),
                     "Version": self.config.get("version", "10.0.14393"), "Caption": "Windows"}]
        if namespace != self.config.get("namespace", "root/virtualization/v2"):
            return []
        caption = CAPTIONS.get(self.config.get("language", 1033), "Virtual Machine")
        if cls == "Msvm_ComputerSystem":
            items = [{"Name": "HOST", "ElementName": "host", "Caption": "Hosting Computer System",
                      "EnabledState": "2"}]
            for machine in self.machines:
                items.append({"Name": machine["name"], "ElementName": machine["element"],
                              "Caption": caption, "EnabledState": str(machine.get("state", 2))})
            return items
        if cls == "Msvm_ShutdownComponent":
            return [{"SystemName": m["name"], "DeviceID": "shutdown-" + m["name"],
                     "CreationClassName": "Msvm_ShutdownComponent",
                     "SystemCreationClassName": "Msvm_ComputerSystem", "EnabledState": "2"}
                    for m in self.machines]
        return []


def render(cls, resource, properties):
    inner = "".join('<p:{0}>{1}</p:{0}>'.format(k, html.escape(v)) for k, v in properties.items())
    return '<p:{0} xmlns:p="{1}">{2}</p:{0}>'.format(cls, html.escape(resource), inner)


def fault(text):
    return ENVELOPE.format('<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code><s:Reason>'
                           '<s:Text xml:lang="en-US">{}</s:Text></s:Reason></s:Fault>'
                           .format(html.escape(text)))


def make_handler(host):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def log(self, kind, detail):
            with LOG_LOCK, open(os.path.join(host.folder, "requests.log"), "a") as log:
                log.write("{}\t{}\t{}\n".format(host.config["address"], kind, detail))

        def answer(self, status, text, extra=None):
            data = text.encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/soap+xml;charset=UTF-8")
            self.send_header("Content-Length", str(len(data)))
            for name, value in (extra or {}).items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
            login = self.headers.get("Authorization", "")
            if not login.startswith("Basic "):
                return self.answer(401, "", {"WWW-Authenticate": 'Basic realm="WSMAN"'})
            expected = "{}:{}".format(host.config["user"], host.config["password"])
            if base64.b64decode(login[6:]).decode(errors="replace") != expected:
                self.log("Denied", base64.b64decode(login[6:]).decode(errors="replace").split(":")[0])
                return self.answer(401, "", {"WWW-Authenticate": 'Basic realm="WSMAN"'})
            self.answer(200, self.dispatch(body))

        def dispatch(self, body):
            if "Identify" in body and element_text(body, "Action") is None:
                self.log("Identify", host.config["user"])
                return ENVELOPE.format('<wsmid:IdentifyResponse xmlns:wsmid="http://schemas.dmtf.org/'
                                       'wbem/wsman/identity/1/wsmanidentity.xsd"><wsmid:ProtocolVersion>'
                                       'http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd'
                                       '</wsmid:ProtocolVersion></wsmid:IdentifyResponse>')
            action = element_text(body, "Action") or ""
            resource = element_text(body, "ResourceURI") or ""
            if not resource.startswith(WMI):
                return fault("unknown resource")
            path = resource[len(WMI):]
            if action.endswith("/Enumerate"):
                return self.enumerate(path, element_text(body, "Filter") or "")
            if action.endswith("/Pull"):
                return self.pull(element_text(body, "EnumerationContext") or "")
            return self.invoke(path, action, body)

        def enumerate(self, path, wql):
            namespace = path.rsplit("/", 1)[0]
            self.log("Enumerate", "{} {}".format(namespace, wql))
            cls, conditions = parse_wql(wql)
            if cls is None:
                return fault("invalid query")
            if namespace not in host.namespaces():
                return fault("invalid namespace")
            items = [o for o in host.objects(namespace, cls)
                     if all(o.get(k) == v for k, v in conditions.items())]
            context = "uuid:" + str(uuid.uuid4())
            host.contexts[context] = (cls, WMI + namespace + "/" + cls, items)
            return ENVELOPE.format("<n:EnumerateResponse><n:EnumerationContext>{}"
                                   "</n:EnumerationContext></n:EnumerateResponse>".format(context))

        def pull(self, context):
            self.log("Pull", context)
            if context not in host.contexts:
                return fault("invalid enumeration context")
            cls, resource, items = host.contexts[context]
            head, rest = items[:2], items[2:]
            text = "".join(render(cls, resource, o) for o in head)
            if rest:
                host.contexts[context] = (cls, resource, rest)
                tail = "<n:EnumerationContext>{}</n:EnumerationContext>".format(context)
            else:
                del host.contexts[context]
                tail = "<n:EndOfSequence/>"
            return ENVELOPE.format("<n:PullResponse><n:Items>{}</n:Items>{}</n:PullResponse>"
                                   .format(text, tail))

        def invoke(self, path, action, body):
            cls, method = path.rsplit("/", 1)[-1], action.rsplit("/", 1)[-1]
            selectors = dict(re.findall(r'<\w+:Selector Name="(\w+)">(.*?)</\w+:Selector>', body))
            self.log("Invoke", "{}.{} {}".format(cls, method, " ".join(
                "{}={}".format(k, v) for k, v in sorted(selectors.items()))))
            machine = next((m for m in host.machines if m["name"] == selectors.get("SystemName")),
                           None)
            if cls != "Msvm_ShutdownComponent" or method != "InitiateShutdown" or not machine:
                return fault("invalid method or instance")
            if element_text(body, "Force") != "false":
                return fault("a forced shutdown is never asked for")
            machine["state"] = 3
            resource = WMI + path
            return ENVELOPE.format('<p:InitiateShutdown_OUTPUT xmlns:p="{}"><p:ReturnValue>0'
                                   '</p:ReturnValue></p:InitiateShutdown_OUTPUT>'.format(resource))
    return Handler


def serve(config, folder):
    if config.get("silent"):
        listener = socket.socket()
        listener.bind((config["address"], 0))
        listener.listen(8)
        return listener, listener.getsockname()[1]
    server = http.server.ThreadingHTTPServer((config["address"], 0), make_handler(Host(config, folder)))
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    name = "untrusted" if config.get("untrusted") else "trusted"
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def main():
    folder, config_path = sys.argv[1], sys.argv[2]
    make_certificate(folder, "trusted")
    make_certificate(folder, "untrusted")
    with open(config_path) as f:
        hosts = json.load(f)["hosts"]
    keep = []
    for host in hosts:
        server, port = serve(host, folder)
        keep.append(server)
        print("{}:{}".format(host["address"], port), flush=True)
    print("READY", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
